// Eigen's heavy templates as the Floquet code uses them, each instantiated
// in one file of its own and only declared in the others, so that none of
// them is compiled twice and no file compiles for long:
//   RealQZ<MatrixXd> (with its polled steps)       core/eigen_real_qz.cpp
//   RealSchur<MatrixXd>::compute of a product       core/eigen_real_schur.cpp
//   HouseholderQR<MatrixXd>'s factorisation         core/eigen_householder_qr.cpp
//   HessenbergDecomposition<MatrixXd>               core/eigen_hessenberg.cpp
//   the product kernels and blocked reflections      core/eigen_kernels.cpp
// The same code runs as if each were instantiated where it is used. Only
// core/eigen_real_qz.cpp sees the polled steps: nowhere else is QZ's code
// instantiated.
#pragma once

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

namespace colljac::floquet {
// A cluster's matrix, closing·product, as EigenSolver receives it.
using ClusterProduct = Eigen::Product<Eigen::MatrixXd, Eigen::MatrixXd, 0>;
}  // namespace colljac::floquet

extern template class Eigen::RealQZ<Eigen::MatrixXd>;
extern template Eigen::RealSchur<Eigen::MatrixXd>& Eigen::RealSchur<Eigen::MatrixXd>::compute(
    const Eigen::EigenBase<colljac::floquet::ClusterProduct>&, bool);
// The member alone: the whole class would bring logAbsDeterminant, and with
// it a newer C library's log, above the plug-ins' load floor.
extern template void Eigen::HouseholderQR<Eigen::MatrixXd>::computeInPlace();
extern template class Eigen::HessenbergDecomposition<Eigen::MatrixXd>;

// The matrix-matrix, matrix-vector and triangular product kernels and the
// blocked Householder reflections that several of the files above use, as
// x86-64's baseline (SSE2) instruction set shapes them; built for another
// set, each file instantiates its own.
#ifndef COLLJAC_EIGEN_KERNELS
#define COLLJAC_EIGEN_KERNELS extern template
#endif
#if defined(EIGEN_VECTORIZE_SSE2) && !defined(EIGEN_VECTORIZE_AVX) && !defined(EIGEN_VECTORIZE_NEON)
// The packet type's alignment attribute plays no part in the kernels' types,
// as in Eigen's own headers, which silence the same warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
namespace Eigen::internal {
COLLJAC_EIGEN_KERNELS struct gebp_kernel<double, double, Index, blas_data_mapper<double, Index, ColMajor, Unaligned, 1>, 4,
                                         4, false, false>;
COLLJAC_EIGEN_KERNELS struct gemm_pack_lhs<double, Index, const_blas_data_mapper<double, Index, ColMajor>, 4, 2, Packet2d,
                                           ColMajor, false, false>;
COLLJAC_EIGEN_KERNELS struct gemm_pack_lhs<double, Index, const_blas_data_mapper<double, Index, RowMajor>, 4, 2, Packet2d,
                                           RowMajor, false, false>;
COLLJAC_EIGEN_KERNELS struct gemm_pack_rhs<double, Index, const_blas_data_mapper<double, Index, ColMajor>, 4, ColMajor,
                                           false, false>;
COLLJAC_EIGEN_KERNELS struct general_matrix_vector_product<Index, double, const_blas_data_mapper<double, Index, RowMajor>,
                                                           RowMajor, false, double,
                                                           const_blas_data_mapper<double, Index, ColMajor>, false, 0>;
COLLJAC_EIGEN_KERNELS struct general_matrix_vector_product<Index, double, const_blas_data_mapper<double, Index, RowMajor>,
                                                           RowMajor, false, double,
                                                           const_blas_data_mapper<double, Index, RowMajor>, false, 1>;
COLLJAC_EIGEN_KERNELS struct general_matrix_vector_product<Index, double, const_blas_data_mapper<double, Index, ColMajor>,
                                                           ColMajor, false, double,
                                                           const_blas_data_mapper<double, Index, RowMajor>, false, 0>;
// Real matrix times complex vector: QZ's eigenvectors in the original basis.
COLLJAC_EIGEN_KERNELS struct general_matrix_vector_product<Index, double, const_blas_data_mapper<double, Index, RowMajor>,
                                                           RowMajor, false, std::complex<double>,
                                                           const_blas_data_mapper<std::complex<double>, Index, ColMajor>,
                                                           false, 0>;
COLLJAC_EIGEN_KERNELS struct product_triangular_matrix_matrix<double, Index, 1, true, ColMajor, false, ColMajor, false,
                                                              ColMajor, 1, 0>;
COLLJAC_EIGEN_KERNELS struct product_triangular_matrix_matrix<double, Index, 2, true, RowMajor, false, ColMajor, false,
                                                              ColMajor, 1, 0>;
COLLJAC_EIGEN_KERNELS struct product_triangular_matrix_matrix<double, Index, 5, true, ColMajor, false, ColMajor, false,
                                                              ColMajor, 1, 0>;
COLLJAC_EIGEN_KERNELS struct product_triangular_matrix_matrix<double, Index, 6, true, RowMajor, false, ColMajor, false,
                                                              ColMajor, 1, 0>;
COLLJAC_EIGEN_KERNELS struct triangular_matrix_vector_product<Index, 6, double, false, double, false, RowMajor, 0>;
using ColumnsBlock = Block<MatrixXd, Dynamic, Dynamic, false>;
using RowMajorFactor = Matrix<double, Dynamic, Dynamic, RowMajor>;
COLLJAC_EIGEN_KERNELS void make_block_householder_triangular_factor<RowMajorFactor, ColumnsBlock,
                                                                    Block<const VectorXd, Dynamic, 1, false>>(
    RowMajorFactor&, const ColumnsBlock&, const Block<const VectorXd, Dynamic, 1, false>&);
COLLJAC_EIGEN_KERNELS void make_block_householder_triangular_factor<RowMajorFactor, ColumnsBlock,
                                                                    VectorBlock<const VectorXd, Dynamic>>(
    RowMajorFactor&, const ColumnsBlock&, const VectorBlock<const VectorXd, Dynamic>&);
COLLJAC_EIGEN_KERNELS void apply_block_householder_on_the_left<ColumnsBlock, ColumnsBlock,
                                                               VectorBlock<const VectorXd, Dynamic>>(
    ColumnsBlock&, const ColumnsBlock&, const VectorBlock<const VectorXd, Dynamic>&, bool);
}  // namespace Eigen::internal
#pragma GCC diagnostic pop
#endif
