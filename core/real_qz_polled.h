// Two steps of Eigen's RealQZ<MatrixXd> with a poll for a pending
// interrupt added, and nothing else changed: adapted from Eigen's
// Eigen/src/Eigenvalues/RealQZ.h, which is
//
// Copyright (C) 2012 Alexey Korepanov <kaikaikai@yandex.ru>
//
// This Source Code Form is subject to the terms of the Mozilla
// Public License v. 2.0. If a copy of the MPL was not distributed
// with this file, You can obtain one at http://mozilla.org/MPL/2.0/.
//
// (This file alone is under the MPL 2.0; the rest of colljac is under its
// own licence.) Included by core/eigen_real_qz.cpp only, after
// <Eigen/Eigenvalues>, where RealQZ<MatrixXd> is instantiated for the
// whole plug-in.
#pragma once

#include "core/memory.h"

// QZ runs for seconds at a few hundred dimensions with no host call: its
// two stages poll for a pending interrupt, the reduction to Hessenberg-
// triangular form at every column (about 3 ms of work at n = 700), the
// iteration at every step, where it looks for a negligible subdiagonal
// entry. Both are Eigen's own, operation for operation, with the poll added,
// and one comparison made inclusive: a subdiagonal entry that is exactly 0
// is negligible even when S is the zero matrix (a cycle whose transfer
// matrices vanish), where the strict test, against 0, never deflates and
// the iteration never ends.
template <>
inline void Eigen::RealQZ<Eigen::MatrixXd>::hessenbergTriangular() {
    const Index dim = m_S.cols();
    HouseholderQR<MatrixType> qrT(m_T);
    m_T = qrT.matrixQR();
    m_T.template triangularView<StrictlyLower>().setZero();
    m_Q = qrT.householderQ();
    m_S.applyOnTheLeft(m_Q.adjoint());
    if (m_computeQZ) m_Z = MatrixType::Identity(dim, dim);
    for (Index j = 0; j <= dim - 3; j++) {
        colljac::memory::poll_interrupt();
        for (Index i = dim - 1; i >= j + 2; i--) {
            JRs G;
            if (m_S.coeff(i, j) != 0) {  // S(i, j) to zero
                G.makeGivens(m_S.coeff(i - 1, j), m_S.coeff(i, j), &m_S.coeffRef(i - 1, j));
                m_S.coeffRef(i, j) = Scalar(0.0);
                m_S.rightCols(dim - j - 1).applyOnTheLeft(i - 1, i, G.adjoint());
                m_T.rightCols(dim - i + 1).applyOnTheLeft(i - 1, i, G.adjoint());
                if (m_computeQZ) m_Q.applyOnTheRight(i - 1, i, G);
            }
            if (m_T.coeff(i, i - 1) != Scalar(0)) {  // T(i, i - 1) to zero
                G.makeGivens(m_T.coeff(i, i), m_T.coeff(i, i - 1), &m_T.coeffRef(i, i));
                m_T.coeffRef(i, i - 1) = Scalar(0.0);
                m_S.applyOnTheRight(i, i - 1, G);
                m_T.topRows(i).applyOnTheRight(i, i - 1, G);
                if (m_computeQZ) m_Z.applyOnTheLeft(i, i - 1, G.adjoint());
            }
        }
    }
}

template <>
inline Eigen::Index Eigen::RealQZ<Eigen::MatrixXd>::findSmallSubdiagEntry(Index iu) {
    colljac::memory::poll_interrupt();
    Index res = iu;
    while (res > 0) {
        Scalar s = std::abs(m_S.coeff(res - 1, res - 1)) + std::abs(m_S.coeff(res, res));
        if (s == Scalar(0.0)) s = m_normOfS;
        if (std::abs(m_S.coeff(res, res - 1)) <= NumTraits<Scalar>::epsilon() * s) break;
        res--;
    }
    return res;
}
