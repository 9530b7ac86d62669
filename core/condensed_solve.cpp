// The condensed solve: interval condensation on threads, the structured
// elimination of the reduced cyclic system, the interior recovery and the
// backward error (the method in core/condensed_solve.h).
#include "core/condensed_solve.h"

#include "core/condensed_kernels.h"
#include "core/error.h"
#include "core/memory.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// A plug-in file may need no C library version above the load floor
// (tests/load_floor.sh): threads come from the C library's pthread_create
// bound at its first x86-64 version, not from std::thread, whose static C++
// runtime binds pthread_create at the building C library's newest version
// (GLIBC_2.34 on Debian 12) and brings __libc_single_threaded (2.32).
#if defined(__x86_64__) && defined(__GLIBC__)
__asm__(".symver pthread_create,pthread_create@GLIBC_2.2.5");
__asm__(".symver pthread_join,pthread_join@GLIBC_2.2.5");
#endif

namespace colljac::condensed {
namespace {

using std::int64_t;

// The sizes of one solve. An interval's block is column-major, rows × columns:
// [interior (m − 1)·n | left mesh value n | right mesh value n | trailing k | b].
// The reduced rows are row-major over `width` columns:
// [x_0 | x_1 | … | x_N (n each) | trailing k | b].
struct Shape {
    int64_t n, N, m, k;
    int64_t G, R, size;
    int64_t interior, rows, columns, dense, width;

    explicit Shape(const System& s)
        : n(s.n), N(s.N), m(s.m), k(s.trailing), G(s.state_count()), R(s.N * s.m * s.n), size(s.size()),
          interior((s.m - 1) * s.n), rows(s.m * s.n), columns(s.m * s.n + s.n + s.trailing + 1),
          dense(s.n + s.trailing), width((s.N + 1) * s.n + s.trailing + 1) {}
    int64_t others() const { return 2 * n + k; }
    int64_t trailing_column() const { return (N + 1) * n; }
    int64_t rhs_column() const { return width - 1; }
    // An interval column (0 … (m + 1)·n − 1 from its first mesh point) in its block.
    int64_t block_column(int64_t local) const {
        if (local < n) return interior + local;
        if (local >= m * n) return interior + n + (local - m * n);
        return local - n;
    }
};

int64_t at(const Index* array, int64_t k) { return static_cast<int64_t>(array[k]); }

Error make_error(const char* reason, const char* message) {
    Error error{};
    std::snprintf(error.reason, sizeof error.reason, "%s", reason);
    std::snprintf(error.message, sizeof error.message, "%s", message);
    return error;
}

// Intervals [begin, end) of one thread; the first failure it meets.
struct Worker {
    const void* job = nullptr;
    void (*call)(const void*, int64_t) = nullptr;
    int64_t begin = 0, end = 0;
    bool failed = false;
    Error error{};
};

void* run_worker(void* opaque) {
    auto& worker = *static_cast<Worker*>(opaque);
    try {
        for (int64_t i = worker.begin; i < worker.end; ++i) worker.call(worker.job, i);
    } catch (const Error& error) {
        worker.failed = true;
        worker.error = error;
    } catch (const std::bad_alloc&) {
        worker.failed = true;
        worker.error = make_error("outOfMemory", "out of memory in the dense kernels of an interval");
    } catch (...) {
        worker.failed = true;
        worker.error = make_error("internal", "unexpected failure in an interval's elimination");
    }
    return nullptr;
}

// job(i) for every interval, on `threads` threads (the calling one among
// them). No thread allocates through the memory seam or polls: the host's
// allocator and interrupt state belong to the calling thread.
template <class Job>
void for_each_interval(int threads, int64_t count, const Job& job) {
    Worker workers[max_threads];
    pthread_t handles[max_threads];
    const int used = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(threads, count)));
    for (int t = 0; t < used; ++t) {
        workers[t].job = &job;
        workers[t].call = [](const void* j, int64_t i) { (*static_cast<const Job*>(j))(i); };
        workers[t].begin = count * t / used;
        workers[t].end = count * (t + 1) / used;
    }
    int started = 1;
    int refused = 0;
    for (; started < used; ++started) {
        refused = pthread_create(&handles[started], nullptr, run_worker, &workers[started]);
        if (refused != 0) break;
    }
    if (refused == 0) run_worker(&workers[0]);
    for (int t = 1; t < started; ++t) pthread_join(handles[t], nullptr);
    if (refused != 0)
        fail("threadFailed", "could not start thread %d of %d for the intervals (error %d)", started + 1, used,
             refused);
    for (int t = 0; t < used; ++t)
        if (workers[t].failed) throw workers[t].error;
}

// Storage that grows by doubling, through the memory seam.
class GrowingBuffer {
public:
    explicit GrowingBuffer(int64_t initial) : data_(std::max<int64_t>(initial, 16)) {}
    double* append(int64_t count) {
        if (used_ + count > data_.size()) {
            Scratch<double> larger(std::max(2 * data_.size(), used_ + count));
            std::memcpy(larger.data(), data_.data(), sizeof(double) * used_);
            data_ = std::move(larger);
        }
        double* place = data_.data() + used_;
        used_ += count;
        return place;
    }
    int64_t used() const { return used_; }
    const double* data() const { return data_.data(); }

private:
    Scratch<double> data_;
    int64_t used_ = 0;
};

void check_input(const System& system, const double* rhs) {
    if (system.n < 1 || system.N < 1 || system.m < 1 || system.trailing < 0 || system.n > (1 << 20) ||
        system.m > (1 << 12) || system.N > (int64_t{1} << 31) || system.trailing > (1 << 20))
        fail("badSize", "no mesh has n = %lld, N = %lld, m = %lld and %lld trailing unknowns",
             static_cast<long long>(system.n), static_cast<long long>(system.N), static_cast<long long>(system.m),
             static_cast<long long>(system.trailing));
    const int64_t size = checked_add(checked_multiply(checked_add(checked_multiply(system.N, system.m), 1), system.n),
                                     system.trailing);
    if (system.matrix.starts == nullptr) fail("notCanonical", "the matrix has no column starts");
    const SparseCheck check = check_canonical(system.matrix, size, size, at(system.matrix.starts, size));
    if (check.fault != SparseCheck::Fault::none)
        fail("notCanonical", "the matrix is not in canonical column-compressed form (at row %lld of column %lld)",
             static_cast<long long>(check.row), static_cast<long long>(check.column));
    for (int64_t r = 0; r < size; ++r)
        if (!std::isfinite(rhs[r]))
            fail("nonFinite", "the right-hand side is NaN or infinite at row %lld (0-based)", static_cast<long long>(r));
}

// Checks the structure and copies the dense rows: their mesh-value and
// trailing columns into `reduced` (row-major, width columns), their interior
// columns into each interval's `outside` (dense × interior, column-major).
void read_dense_rows(const System& system, const Shape& s, const double* rhs, double* reduced, double* outside) {
    const SparseColumns& a = system.matrix;
    const int64_t entries = at(a.starts, s.size);
    bool finite = true;
    for (int64_t e = 0; e < entries; ++e) finite &= std::isfinite(a.values[e]);
    if (!finite) {
        for (int64_t c = 0; c < s.size; ++c)
            for (int64_t e = at(a.starts, c); e < at(a.starts, c + 1); ++e)
                if (!std::isfinite(a.values[e]))
                    fail("nonFinite", "the matrix entry at row %lld, column %lld (0-based) is NaN or infinite",
                         static_cast<long long>(at(a.rows, e)), static_cast<long long>(c));
    }
    for (int64_t c = 0; c < s.size; ++c) {
        const int64_t point = c / s.n, coordinate = c % s.n;
        const Index* begin = a.rows + at(a.starts, c);
        const Index* end = a.rows + at(a.starts, c + 1);
        // Rows ascend: the collocation rows come first, and lie in the
        // intervals that own the column where the first and last of them do.
        const Index* dense = std::lower_bound(begin, end, s.R,
                                              [](Index row, int64_t bound) { return static_cast<int64_t>(row) < bound; });
        if (c < s.G && dense != begin) {
            const int64_t first_interval = point % s.m == 0 && point > 0 ? point / s.m - 1 : point / s.m;
            const int64_t last_interval = std::min(point / s.m, s.N - 1);
            for (const Index* e : {begin, dense - 1}) {
                const int64_t r = static_cast<int64_t>(*e);
                if (r < first_interval * s.rows || r >= (last_interval + 1) * s.rows)
                    fail("badStructure",
                         "the entry at row %lld, column %lld (0-based) lies outside the columns of interval %lld",
                         static_cast<long long>(r), static_cast<long long>(c), static_cast<long long>(r / s.rows));
            }
        }
        for (const Index* e = dense; e != end; ++e) {
            const int64_t t = static_cast<int64_t>(*e) - s.R;
            const double v = a.values[e - a.rows];
            if (c >= s.G) {
                reduced[t * s.width + s.trailing_column() + (c - s.G)] = v;
            } else if (point % s.m == 0) {
                reduced[t * s.width + (point / s.m) * s.n + coordinate] = v;
            } else {
                const int64_t i = point / s.m;
                const int64_t local = (point - i * s.m - 1) * s.n + coordinate;
                outside[i * s.dense * s.interior + local * s.dense + t] = v;
            }
        }
    }
    for (int64_t t = 0; t < s.dense; ++t) reduced[t * s.width + s.rhs_column()] = rhs[s.R + t];
}

// Interval i's rows of A and b into its block.
void read_interval(const System& system, const Shape& s, const double* rhs, int64_t i, double* block) {
    const SparseColumns& a = system.matrix;
    const int64_t first_row = i * s.rows, end_row = first_row + s.rows;
    auto copy_column = [&](int64_t c, int64_t into) {
        const Index* begin = a.rows + at(a.starts, c);
        const Index* end = a.rows + at(a.starts, c + 1);
        const Index* e = std::lower_bound(begin, end, first_row,
                                          [](Index row, int64_t bound) { return static_cast<int64_t>(row) < bound; });
        for (; e != end && static_cast<int64_t>(*e) < end_row; ++e)
            block[into * s.rows + (static_cast<int64_t>(*e) - first_row)] = a.values[e - a.rows];
    };
    const int64_t first_column = i * s.m * s.n;
    for (int64_t local = 0; local < (s.m + 1) * s.n; ++local) copy_column(first_column + local, s.block_column(local));
    for (int64_t t = 0; t < s.k; ++t) copy_column(s.G + t, s.interior + 2 * s.n + t);
    std::memcpy(block + (s.columns - 1) * s.rows, rhs + first_row, sizeof(double) * s.rows);
}

// Step 2: the reduced system, its rows the dense rows (already in `reduced`)
// and each interval's n condensed rows; the mesh values and trailing
// unknowns into `values` (width − 1 of them).
class ReducedElimination {
public:
    ReducedElimination(const Shape& s, const double* dense_rows, const double* blocks, bool orthogonal)
        : orthogonal_(orthogonal),
          s_(s),
          slots_(2 * s.n + s.dense),
          pool_(slots_ * s.width),
          last_(slots_),
          candidates_(slots_),
          free_(slots_),
          offsets_(s.N * s.n),
          lasts_(s.N * s.n),
          saved_(s.N * s.n * (3 * s.n + s.k + 1)),
          blocks_(blocks),
          near_(slots_),
          v_(slots_),
          columns_(s.width),
          sums_(s.width) {
        for (int64_t t = 0; t < s.dense; ++t) {
            double* row = pool_.data() + t * s.width;
            std::memcpy(row, dense_rows + t * s.width, sizeof(double) * s.width);
            int64_t last = 1;
            for (int64_t b = s.N; b > 1; --b) {
                if (std::any_of(row + b * s.n, row + (b + 1) * s.n, [](double v) { return v != 0; })) {
                    last = b;
                    break;
                }
            }
            last_[t] = last;
            candidates_[candidate_count_++] = t;
        }
        for (int64_t slot = slots_ - 1; slot >= s.dense; --slot) free_[free_count_++] = slot;
    }

    void run(double* values) {
        load_interval(0);
        for (int64_t j = 1; j <= s_.N; ++j) {
            if (j < s_.N) load_interval(j);
            eliminate_mesh_value(j);
            if (j % 16 == 0) memory::poll_interrupt();
        }
        solve_corner(values);
        back_substitute(values);
    }

private:
    double* row(int64_t slot) { return pool_.data() + slot * s_.width; }

    // Interval i's condensed rows: the last n rows of its eliminated block.
    void load_interval(int64_t i) {
        const double* block = blocks_ + i * s_.rows * s_.columns;
        for (int64_t r = 0; r < s_.n; ++r) {
            const int64_t slot = free_[--free_count_];
            double* target = row(slot);
            const int64_t source_row = s_.interior + r;
            auto source = [&](int64_t q) { return block[(s_.interior + q) * s_.rows + source_row]; };
            for (int64_t q = 0; q < 2 * s_.n; ++q) target[i * s_.n + q] = source(q);
            for (int64_t t = 0; t <= s_.k; ++t) target[s_.trailing_column() + t] = source(2 * s_.n + t);
            last_[slot] = i + 1;
            candidates_[candidate_count_++] = slot;
        }
    }

    void eliminate_mesh_value(int64_t j) {
        const int64_t n = s_.n;
        int64_t pivots[4096];
        int64_t* pivot_slots = n <= 4096 ? pivots : nullptr;
        Scratch<int64_t> many;
        if (pivot_slots == nullptr) {
            many = Scratch<int64_t>(n);
            pivot_slots = many.data();
        }
        const int64_t tail = s_.trailing_column();
        for (int64_t c = 0; c < n; ++c) {
            const int64_t column = j * n + c;
            // The rows that reach no mesh value past x_{j+1} (every row but
            // the dense ones with a longer reach) mix without fill: an
            // orthogonal reflection among them. A longer row is a pivot
            // only where it is larger than all of them together.
            int64_t near_count = 0;
            double near_norm = 0, far_largest = 0, largest = 0;
            int64_t far_best = -1, largest_at = -1;
            for (int64_t q = 0; q < candidate_count_; ++q) {
                const int64_t slot = candidates_[q];
                const double v = row(slot)[column];
                if (std::fabs(v) > largest) {
                    largest = std::fabs(v);
                    largest_at = q;
                }
                if (last_[slot] <= j + 1) {
                    near_[near_count++] = q;
                    near_norm = std::max(near_norm, std::fabs(v));
                } else if (std::fabs(v) > far_largest) {
                    far_largest = std::fabs(v);
                    far_best = q;
                }
            }
            if (near_norm > 0) {
                // The 2-norm, scaled by the largest so that it cannot overflow.
                double sum = 0;
                for (int64_t t = 0; t < near_count; ++t) {
                    const double scaled = row(candidates_[near_[t]])[column] / near_norm;
                    sum += scaled * scaled;
                }
                near_norm *= std::sqrt(sum);
            }
            if (!(near_norm > 0) && !(far_largest > 0))
                fail("singular",
                     "the matrix is singular: no pivot for coordinate %lld of mesh point %lld, the end of interval "
                     "%lld (0-based), in the reduced system",
                     static_cast<long long>(c), static_cast<long long>(j * s_.m), static_cast<long long>(j - 1));
            int64_t best;
            if (!orthogonal_) {
                best = largest_at;
            } else if (far_largest > near_norm) {
                best = far_best;
            } else {
                reflect(column, j, near_count, near_norm);
                best = near_[0];
            }
            const int64_t pivot_slot = candidates_[best];
            candidates_[best] = candidates_[--candidate_count_];
            pivot_slots[c] = pivot_slot;
            const double* pivot = row(pivot_slot);
            const int64_t pivot_end = (last_[pivot_slot] + 1) * n;
            const double inverse = 1.0 / pivot[column];
            for (int64_t q = 0; q < candidate_count_; ++q) {
                const int64_t slot = candidates_[q];
                double* target = row(slot);
                if (target[column] == 0) continue;
                const double factor = target[column] * inverse;
                target[column] = 0;
                for (int64_t x = column + 1; x < pivot_end; ++x) target[x] -= factor * pivot[x];
                for (int64_t x = 0; x < n; ++x) target[x] -= factor * pivot[x];
                for (int64_t x = tail; x < s_.width; ++x) target[x] -= factor * pivot[x];
                last_[slot] = std::max(last_[slot], last_[pivot_slot]);
            }
        }
        // Keep the pivot rows for the back substitution, and free their slots.
        for (int64_t c = 0; c < n; ++c) {
            const int64_t slot = pivot_slots[c];
            double* source = row(slot);
            const int64_t last = last_[slot];
            const int64_t span = (last - j + 1) * n;
            const int64_t index = (j - 1) * n + c;
            offsets_[index] = saved_.used();
            lasts_[index] = last;
            double* kept = saved_.append(span + n + s_.k + 1);
            std::memcpy(kept, source + j * n, sizeof(double) * span);
            std::memcpy(kept + span, source, sizeof(double) * n);
            std::memcpy(kept + span + n, source + tail, sizeof(double) * (s_.k + 1));
            std::fill(source + j * n, source + j * n + span, 0.0);
            std::fill(source, source + n, 0.0);
            std::fill(source + tail, source + s_.width, 0.0);
            free_[free_count_++] = slot;
        }
    }

    // The Householder reflection that maps column `column` of the near rows
    // (candidates near_[0 … count)) onto its first: that row then holds
    // ∓norm there, the others 0. Applied over the columns the near rows can
    // hold: the rest of x_j, x_{j+1}, x_0 and the trailing ones with b.
    void reflect(int64_t column, int64_t j, int64_t count, double norm) {
        const int64_t n = s_.n, tail = s_.trailing_column();
        const int64_t end = std::min(j + 2, s_.N + 1) * n;
        double* first = row(candidates_[near_[0]]);
        const double alpha = first[column] > 0 ? -norm : norm;
        // v = x − alpha·e_0, kept in v_; the reflection is I − v·vᵀ/(−alpha·v_0).
        for (int64_t t = 0; t < count; ++t) v_[t] = row(candidates_[near_[t]])[column];
        v_[0] -= alpha;
        const double scale = -alpha * v_[0];
        if (scale == 0) return;
        int64_t used = 0;
        auto gather = [&](int64_t from, int64_t to) {
            for (int64_t x = from; x < to; ++x) columns_[used++] = x;
        };
        gather(column + 1, end);
        gather(0, n);
        gather(tail, s_.width);
        std::fill(sums_.data(), sums_.data() + used, 0.0);
        for (int64_t t = 0; t < count; ++t) {
            const double* source = row(candidates_[near_[t]]);
            const double weight = v_[t];
            if (weight == 0) continue;
            for (int64_t x = 0; x < used; ++x) sums_[x] += weight * source[columns_[x]];
        }
        int64_t reach = 0;
        for (int64_t t = 0; t < count; ++t) reach = std::max(reach, last_[candidates_[near_[t]]]);
        for (int64_t t = 0; t < count; ++t) {
            const int64_t slot = candidates_[near_[t]];
            double* target = row(slot);
            const double factor = v_[t] / scale;
            if (factor != 0)
                for (int64_t x = 0; x < used; ++x) target[columns_[x]] -= factor * sums_[x];
            target[column] = t == 0 ? alpha : 0.0;
            last_[slot] = reach;
        }
    }

    // The rows left (n + k of them) in x_0 and the trailing unknowns: dense
    // partial pivoting.
    void solve_corner(double* values) {
        const int64_t size = s_.n + s_.k, n = s_.n, tail = s_.trailing_column();
        Scratch<double> corner(size * (size + 1));
        for (int64_t q = 0; q < candidate_count_; ++q) {
            const double* source = row(candidates_[q]);
            double* target = corner.data() + q * (size + 1);
            std::memcpy(target, source, sizeof(double) * n);
            std::memcpy(target + n, source + tail, sizeof(double) * (s_.k + 1));
        }
        auto at = [&](int64_t r, int64_t c) -> double& { return corner[r * (size + 1) + c]; };
        for (int64_t c = 0; c < size; ++c) {
            int64_t best = c;
            for (int64_t r = c + 1; r < size; ++r)
                if (std::fabs(at(r, c)) > std::fabs(at(best, c))) best = r;
            if (!(std::fabs(at(best, c)) > 0))
                fail("singular",
                     "the matrix is singular: no pivot for unknown %lld of the first mesh point and the trailing "
                     "unknowns (0-based) once the mesh values are eliminated",
                     static_cast<long long>(c));
            if (best != c)
                for (int64_t x = 0; x <= size; ++x) std::swap(at(c, x), at(best, x));
            for (int64_t r = c + 1; r < size; ++r) {
                const double factor = at(r, c) / at(c, c);
                if (factor == 0) continue;
                for (int64_t x = c; x <= size; ++x) at(r, x) -= factor * at(c, x);
            }
        }
        for (int64_t c = size - 1; c >= 0; --c) {
            double sum = at(c, size);
            for (int64_t x = c + 1; x < size; ++x) sum -= at(c, x) * solved(values, x);
            values[unknown(c)] = sum / at(c, c);
        }
    }
    // The corner's unknown c: x_0 first, then the trailing unknowns.
    int64_t unknown(int64_t c) const { return c < s_.n ? c : s_.trailing_column() + (c - s_.n); }
    double solved(const double* values, int64_t c) const { return values[unknown(c)]; }

    void back_substitute(double* values) {
        const int64_t n = s_.n, tail = s_.trailing_column();
        for (int64_t j = s_.N; j >= 1; --j) {
            for (int64_t c = n - 1; c >= 0; --c) {
                const int64_t index = (j - 1) * n + c;
                const double* kept = saved_.data() + offsets_[index];
                const int64_t span = (lasts_[index] - j + 1) * n;
                double sum = kept[span + n + s_.k];
                for (int64_t x = c + 1; x < span; ++x) sum -= kept[x] * values[j * n + x];
                for (int64_t x = 0; x < n; ++x) sum -= kept[span + x] * values[x];
                for (int64_t t = 0; t < s_.k; ++t) sum -= kept[span + n + t] * values[tail + t];
                values[j * n + c] = sum / kept[c];
            }
        }
    }

    bool orthogonal_;
    const Shape& s_;
    int64_t slots_;
    Scratch<double> pool_;
    Scratch<int64_t> last_;        // per slot: the last mesh value its row may touch
    Scratch<int64_t> candidates_;  // slots holding rows not yet pivoted
    int64_t candidate_count_ = 0;
    Scratch<int64_t> free_;
    int64_t free_count_ = 0;
    Scratch<int64_t> offsets_;  // per pivot row: where it is kept in saved_
    Scratch<int64_t> lasts_;
    GrowingBuffer saved_;
    const double* blocks_;
    Scratch<int64_t> near_;    // a step's near rows, as candidate positions
    Scratch<double> v_;        // a reflection's vector
    Scratch<int64_t> columns_; // the columns a reflection touches
    Scratch<double> sums_;     // vᵀ·rows over those columns
};

int cores() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp<long>(online, 1, max_threads));
}

// The default: the cores, but no more threads than there are intervals
// worth about a millisecond of elimination each (a thread's start and
// join cost tens of microseconds, more on a loaded machine).
int threads_for(const Shape& s) {
    const double per_interval = 2.0 * s.rows * s.rows * s.columns;
    const double per_thread = 2e7;
    const double worth = std::max(1.0, std::floor(s.N * per_interval / per_thread));
    return static_cast<int>(std::min<double>(cores(), worth));
}

}  // namespace

int default_threads() { return cores(); }

Report solve(const System& system, const double* rhs, double* solution, const Options& options) {
    check_input(system, rhs);
    const Shape s(system);
    const int threads = std::clamp(options.threads > 0 ? options.threads : threads_for(s), 1, max_threads);

    // Everything the threads write is allocated here, by the calling thread.
    Scratch<double> blocks(checked_multiply(s.N, checked_multiply(s.rows, s.columns)));
    Scratch<int64_t> swaps(std::max<int64_t>(1, s.N * s.interior));
    Scratch<double> outside(std::max<int64_t>(1, checked_multiply(s.N, s.dense * s.interior)));
    Scratch<double> updates(checked_multiply(s.N, s.dense * (s.others() + 1)));
    Scratch<int64_t> reaching_rows(checked_multiply(s.N, s.dense));
    Scratch<int64_t> reaching_count(s.N);
    Scratch<int64_t> failed_column(s.N);
    Scratch<double> reduced(checked_multiply(s.dense, s.width));

    read_dense_rows(system, s, rhs, reduced.data(), outside.data());
    prepare_kernels();
    memory::poll_interrupt();

    // Step 1: each interval's interior unknowns out of its rows and of the
    // dense rows.
    for_each_interval(threads, s.N, [&](int64_t i) {
        double* block = blocks.data() + i * s.rows * s.columns;
        read_interval(system, s, rhs, i, block);
        const int64_t failed = factor_partial_pivot(block, s.rows, s.columns, s.rows, s.interior,
                                                    swaps.data() + i * s.interior);
        if (failed >= 0) {
            failed_column[i] = failed + 1;
            return;
        }
        // Only the dense rows that reach the interval's interior take part
        // (the boundary rows reach only the first and last mesh values).
        double* w = outside.data() + i * s.dense * s.interior;
        int64_t* reaching = reaching_rows.data() + i * s.dense;
        int64_t count = 0;
        for (int64_t t = 0; t < s.dense; ++t) {
            bool reaches = false;
            for (int64_t q = 0; q < s.interior && !reaches; ++q) reaches = w[q * s.dense + t] != 0;
            if (reaches) reaching[count++] = t;
        }
        for (int64_t q = 0; q < s.interior; ++q)
            for (int64_t r = 0; r < count; ++r) w[q * count + r] = w[q * s.dense + reaching[r]];
        reaching_count[i] = count;
        if (count > 0)
            eliminate_outside_rows(block, s.columns, s.rows, s.interior, w, count,
                                   updates.data() + i * s.dense * (s.others() + 1));
    });
    memory::poll_interrupt();
    for (int64_t i = 0; i < s.N; ++i) {
        if (failed_column[i] != 0) {
            const int64_t column = failed_column[i] - 1;
            fail("singular",
                 "the collocation rows of interval %lld (0-based) are singular in its interior unknowns: no pivot "
                 "for coordinate %lld of its mesh point %lld",
                 static_cast<long long>(i), static_cast<long long>(column % s.n),
                 static_cast<long long>(i * s.m + 1 + column / s.n));
        }
    }
    // The dense rows' updates, interval by interval in order (the sum does
    // not depend on the threads).
    for (int64_t i = 0; i < s.N; ++i) {
        const double* update = updates.data() + i * s.dense * (s.others() + 1);
        const int64_t count = reaching_count[i];
        const int64_t* reaching = reaching_rows.data() + i * s.dense;
        for (int64_t q = 0; q <= s.others(); ++q) {
            const int64_t column = q < 2 * s.n ? i * s.n + q : s.trailing_column() + (q - 2 * s.n);
            for (int64_t r = 0; r < count; ++r) reduced[reaching[r] * s.width + column] -= update[q * count + r];
        }
    }

    // Steps 2 and 3, then the backward error; by row partial pivoting
    // first, and again with the reflections where that was not enough.
    Scratch<double> values(s.width);
    Scratch<double> known(checked_multiply(s.N, s.others()));
    auto finish = [&](bool orthogonal) {
        ReducedElimination(s, reduced.data(), blocks.data(), orthogonal).run(values.data());
        memory::poll_interrupt();
        for_each_interval(threads, s.N, [&](int64_t i) {
            double* z = known.data() + i * s.others();
            std::memcpy(z, values.data() + i * s.n, sizeof(double) * 2 * s.n);
            std::memcpy(z + 2 * s.n, values.data() + s.trailing_column(), sizeof(double) * s.k);
            condensed::back_substitute(blocks.data() + i * s.rows * s.columns, s.rows, s.interior, s.others(), z,
                                       solution + i * s.m * s.n + s.n);
        });
        for (int64_t b = 0; b <= s.N; ++b)
            std::memcpy(solution + b * s.m * s.n, values.data() + b * s.n, sizeof(double) * s.n);
        std::memcpy(solution + s.G, values.data() + s.trailing_column(), sizeof(double) * s.k);
        return backward_error(system.matrix, s.size, solution, rhs);
    };

    Report report;
    report.threads = static_cast<int>(std::min<int64_t>(threads, s.N));
    report.backward_error = finish(false);
    if (!(report.backward_error <= options.pivoting_bound)) {
        report.orthogonal = true;
        report.backward_error = finish(true);
    }
    return report;
}

double backward_error(const SparseColumns& matrix, std::int64_t size, const double* x, const double* b) {
    Scratch<double> residual(size);
    double matrix_norm = 0, x_norm = 0, b_norm = 0;
    for (std::int64_t r = 0; r < size; ++r) residual[r] = -b[r];
    for (std::int64_t c = 0; c < size; ++c) {
        double column_norm = 0;
        for (std::int64_t e = at(matrix.starts, c); e < at(matrix.starts, c + 1); ++e) {
            residual[at(matrix.rows, e)] += matrix.values[e] * x[c];
            column_norm += std::fabs(matrix.values[e]);
        }
        matrix_norm = std::max(matrix_norm, column_norm);
        x_norm += std::fabs(x[c]);
        b_norm += std::fabs(b[c]);
    }
    double residual_norm = 0;
    for (std::int64_t r = 0; r < size; ++r) residual_norm += std::fabs(residual[r]);
    const double scale = matrix_norm * x_norm + b_norm;
    return scale > 0 ? residual_norm / scale : 0;
}

}  // namespace colljac::condensed
