// The integral (phase) row: the first bordering row, one value per state
// column, accumulated over the intervals before the walk.
//
// Invariant: value g is Σ over the intervals i owning column g
// (g = i·m·n + q) of (h_i · reference[g]) · w[q], or (f_q · h_i) · w[q]
// with f at the interval's mesh points; a shared column takes interval i's
// term first, then interval i + 1's.
#pragma once

#include "core/mesh.h"
#include "core/system_functions.h"

namespace colljac {

// ∫ reference·x over the mesh, added into phase[0 … G).
void accumulate_reference_phase(const Mesh& mesh, const double* reference, const double* weights,
                                double* phase);

// ∫ f(x)·x over the mesh, "feval" at every mesh point of every interval (a
// shared point once for each of its intervals), added into phase[0 … G).
void accumulate_field_phase(const Mesh& mesh, const double* weights, SystemFunctions& functions,
                            double* phase);
// The same with one "feval" for the mesh points of `intervals_per_batch`
// intervals at a time (n × M states, one column per point, in order).
void accumulate_field_phase_batched(const Mesh& mesh, const double* weights, SystemFunctions& functions,
                                    double* phase, std::int64_t intervals_per_batch);
// What one interval's mesh-point states and field values take.
double mesh_point_interval_bytes(const Mesh& mesh);

}  // namespace colljac
