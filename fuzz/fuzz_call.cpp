/*
 * Decodes fuzz bytes into one plug-in call and, independently, works out from the finished inputs
 * why such a call has to fail. make_fuzz_call consumes the bytes in a fixed order, ending with the
 * doubles requested while the call is built; mutations read earlier are applied afterwards,
 * followed by the output count, input count and options. judge_inputs hands the resulting pointers
 * to a Judge, which settles the counts first and then measures the other inputs against them,
 * collecting culprits instead of stopping at the first. Decoding and judging walk the same item
 * tables of colljac_small, while implied_dims reads the sizes back without validating them.
 */
#include "fuzz_call.h"

#include "host/mex_api.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace colljac_fuzz {

using colljac_small::Form;
using colljac_small::Item;
using colljac_small::Kind;
using colljac_small::Length;
using colljac_small::Source;
namespace field = colljac::field;

// Copies eight bytes as they stand into a double, so any bit pattern can arise, NaN payloads
// included. Past the end of the data the bytes are 0 and the result is 0.0.
double ByteReader::raw_double() {
    std::uint8_t bytes[sizeof(double)];
    for (std::uint8_t& b : bytes) b = byte();
    double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Selectors 0 to 19 pick from the table; 20 gives −8.0 and each further step adds 0.25, so 52
// gives 0.0 and 255 gives 50.75. Reordering the table changes what existing fuzz inputs mean.
double special_value(std::uint8_t selector) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    static const double table[] = {
        std::numeric_limits<double>::quiet_NaN(),
        inf,
        -inf,
        0.0,
        -0.0,
        -1.0,
        2147483647.0,
        2147483648.0,
        -2147483648.0,
        -2147483649.0,
        1e300,
        -1e300,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(),
        0.5,
        -0.5,
        1.9999,
        9007199254740992.0,  // 2^53
        -2147483648.9,
        2147483647.9,
    };
    constexpr std::size_t entries = sizeof table / sizeof table[0];
    if (selector < entries) return table[selector];
    return static_cast<double>(selector - entries) / 4.0 - 8.0;
}

// Cuts the list to nrhs entries, or pads it with null when the call holds fewer. The pointers are
// borrowed from call and stay valid only as long as its arrays do.
std::vector<const mxArray*> FuzzCall::inputs() const {
    std::vector<const mxArray*> all = call.inputs();
    all.resize(static_cast<std::size_t>(nrhs), nullptr);
    return all;
}

namespace {

// Reads element 0 and gives null for a record that is absent, not a struct or without elements,
// and for a number beyond its fields. Callers can thus pass whatever a mutation left behind.
const mxArray* field_of(const mxArray* record, int number) {
    if (record == nullptr || !mxIsStruct(record) || mxGetNumberOfElements(record) < 1 ||
        number >= mxGetNumberOfFields(record))
        return nullptr;
    return mxGetFieldByNumber_730(record, 0, number);
}

bool real_dense_double(const mxArray* a) {
    return a != nullptr && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

// An empty result stands both for an empty array and for one that is not real dense double;
// mutate_item tells them apart by comparing with the element count.
std::vector<double> values_of(const mxArray* a) {
    if (!real_dense_double(a)) return {};
    const double* p = mxGetPr(a);
    return std::vector<double>(p, p + mxGetNumberOfElements(a));
}

std::vector<double> filler(std::size_t count) {
    std::vector<double> v(count);
    for (std::size_t k = 0; k < count; ++k) v[k] = colljac_small::default_value(k + 3);
    return v;
}

// Stores every position, zeros included, with row indices ascending inside each column. For 2 rows
// and 3 columns p is {0, 2, 4, 6} and i is {0, 1, 0, 1, 0, 1}. Values missing from the list become
// 1.0.
standin::ArrayPtr sparse_of(std::size_t rows, std::size_t columns, const std::vector<double>& values) {
    std::vector<std::int64_t> p(columns + 1, 0), i;
    std::vector<double> x;
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t k = c * rows + r;
            i.push_back(static_cast<std::int64_t>(r));
            x.push_back(k < values.size() ? values[k] : 1.0);
        }
        p[c + 1] = static_cast<std::int64_t>(i.size());
    }
    return standin::sparse_matrix(rows, columns, p, i, x);
}

// One change of one input or field; `current` is what is there now (may be
// null). Returns the replacement (null: remove it) and a description.
standin::ArrayPtr mutate_item(const Item& item, const mxArray* current, std::uint8_t action,
                              std::uint8_t argument, std::string& what) {
    // An absent item is treated as 1×1, so that a mutation can also put something where nothing
    // was.
    const std::size_t rows = current != nullptr ? mxGetM(current) : 1;
    const std::size_t columns = current != nullptr ? mxGetN(current) : 1;
    const std::size_t count = rows * columns;
    std::vector<double> values = values_of(current);
    // Holds for anything that is not real dense double, such as an item an earlier mutation made
    // char or sparse: the shape is kept and the values are replaced by filler.
    if (values.size() != count) values = filler(count);
    // Reads the argument as signed: 0xFF shifts by −1 and 0x80 by −128.
    const int shift = static_cast<std::int8_t>(argument);
    // Actions 0 to 14 have their own case and 15 falls to the default, which changes a single
    // value; higher actions wrap around.
    switch (action % 16) {
        case 0:
            what = "removed";
            return nullptr;
        case 1:
            what = "0x0 double";
            return standin::empty();
        case 2:
            what = "char";
            return standin::char_array("12");
        case 3:
            what = "logical";
            return standin::logical_scalar(true);
        case 4:
            what = "int32";
            return standin::int32_matrix(rows, columns, std::vector<std::int32_t>(count, 1));
        case 5:
            what = "cell";
            return standin::cell_array(1);
        case 6:
            what = "struct";
            return standin::structure(1);
        case 7:
            what = "complex";
            // An even argument gives an imaginary part of zeros, so the array is complex by
            // storage although its values are real.
            return standin::complex_matrix(rows, columns, values, std::vector<double>(count, argument % 2 ? 1.0 : 0.0));
        case 8:
            what = "sparse";
            return sparse_of(rows, columns, values);
        case 9: {
            what = "one value short";
            // pop_back on an empty vector is undefined, so an empty item stays empty. Otherwise
            // the result is a column, whatever the shape was before.
            if (count == 0) return standin::empty();
            values.pop_back();
            return standin::column(values);
        }
        case 10: {
            const std::size_t extra = 1 + argument % 4;
            what = "longer by " + std::to_string(extra);
            std::vector<double> more = filler(count + extra);
            std::copy(values.begin(), values.end(), more.begin());
            return standin::column(more);
        }
        case 11: {
            const double v = special_value(argument);
            what = "scalar " + std::to_string(v);
            return standin::scalar(v);
        }
        case 12: {
            // A count is mutated by value, since its first element is what gets read: a 4 with
            // argument 0xFF becomes 3. An empty count first receives a 0.0 to shift.
            if (item.form == Form::count) {
                const double first = values.empty() ? 0.0 : values[0];
                if (values.empty()) values.push_back(0.0);
                values[0] = first + shift;
                what = "count shifted by " + std::to_string(shift);
                return standin::matrix(rows == 0 ? 1 : rows, values.size() / (rows == 0 ? 1 : rows), values);
            }
            // The remainder takes the sign of shift, so the change lies between −4 and 4; argument
            // 0xF9 is −7 and shortens by 2. Lengths below zero are cut to zero, the old values are
            // kept in front and filler follows.
            const long length = static_cast<long>(count) + shift % 5;
            what = "length changed by " + std::to_string(shift % 5);
            std::vector<double> changed = filler(length > 0 ? static_cast<std::size_t>(length) : 0);
            for (std::size_t k = 0; k < changed.size() && k < values.size(); ++k) changed[k] = values[k];
            return standin::column(changed);
        }
        case 13: {
            what = "transposed";
            // The same values, rows and columns swapped (a column becomes a row).
            std::vector<double> swapped(count);
            // Both arrays are column-major. In a 2×3 matrix the value in row 1, column 0 moves
            // from index 1 to index 3. The element count stays the same, so a check of length
            // alone does not notice the swap.
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t c = 0; c < columns; ++c) swapped[r * columns + c] = values[c * rows + r];
            return standin::matrix(columns, rows, swapped);
        }
        case 14:
            what = "opaque";
            return standin::opaque("fuzz");
        default: {
            if (values.empty()) {
                what = "empty kept";
                return standin::empty();
            }
            // The top three bits choose the position and the low five the value. Argument 0x43
            // puts special_value(3), which is 0.0, at index 2, provided there are at least three
            // values.
            const std::size_t at = (argument >> 5) % values.size();
            values[at] = special_value(argument & 31);
            what = "value " + std::to_string(at) + " = " + std::to_string(values[at]);
            return standin::matrix(rows, columns, values);
        }
    }
}

// A copy of `record` with only its first `fields` fields.
standin::ArrayPtr truncated_record(const mxArray* record, int fields) {
    // The values are copied because the original record still owns its own and is replaced once
    // this copy has been returned. Fields without a value are left unset.
    standin::ArrayPtr copy = standin::structure(fields);
    for (int f = 0; f < fields; ++f) {
        const mxArray* value = field_of(record, f);
        if (value != nullptr) standin::set_field(copy.get(), f, standin::copy(value));
    }
    return copy;
}

// The old record is only read here; the caller assigns the result to its slot afterwards, and null
// there means the record is gone.
standin::ArrayPtr mutate_record(const mxArray* record, std::uint8_t action, std::uint8_t argument,
                                std::string& what) {
    switch (action % 6) {
        case 0:
            what = "record removed";
            return nullptr;
        case 1:
            what = "record a number";
            return standin::scalar(1.0);
        case 2:
            what = "record with no element";
            return standin::structure_array(0, colljac_small::record_field_count);
        case 3: {
            // The remainder is smaller than the full field count, so at least the last field is
            // missing, and with 0 the record has no fields at all.
            const int fields = argument % colljac_small::record_field_count;
            what = "record with " + std::to_string(fields) + " fields";
            return truncated_record(record, fields);
        }
        case 4: {
            what = "record of two elements";
            // An earlier mutation may already have replaced the record by something else, in which
            // case the new struct has two elements and no fields.
            const int fields = record != nullptr && mxIsStruct(record) ? mxGetNumberOfFields(record) : 0;
            standin::ArrayPtr two = standin::structure_array(2, fields);
            for (int f = 0; f < fields; ++f) {
                const mxArray* value = field_of(record, f);
                if (value != nullptr) standin::set_field(two.get(), f, standin::copy(value));
            }
            return two;
        }
        default:
            what = "record a cell";
            return standin::cell_array(2);
    }
}

}  // namespace

// The order of the reads is the input format: moving one shifts the meaning of all bytes after it
// and makes stored inputs describe other calls.
FuzzCall make_fuzz_call(Kind kind, const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    FuzzCall f;
    f.kind = kind;
    // The added offsets let zero bytes produce a usable problem: n = 2, N = 2, m = 2, a = 1 and K
    // = 2. The ranges are n 1 to 6, N 0 to 4, m 1 to 4, a 0 to 3 and K 0 to 4.
    f.sizes.n = 1 + (in.byte() + 1) % 6;  // from n = 4 on, D is mostly zeros
    f.sizes.N = (in.byte() + 2) % 5;
    f.sizes.m = 1 + (in.byte() + 1) % 4;
    f.sizes.a = (in.byte() + 1) % 4;
    f.sizes.K = (in.byte() + 2) % 5;
    const std::uint8_t call_shape = in.byte();
    const std::uint8_t allocation = in.byte();

    struct Mutation {
        std::uint8_t target, action, argument;
    };
    std::vector<Mutation> mutations(in.byte() % 9);
    // Initialisers inside braces are evaluated from left to right, which fixes the order target,
    // action, argument; the arguments of a function call would not have that guarantee.
    for (Mutation& m : mutations) m = {in.byte(), in.byte(), in.byte()};
    f.host_script.resize(in.byte() % 64);
    for (std::uint8_t& b : f.host_script) b = in.byte();

    std::size_t used = 0;
    // Runs for each double make_call asks for. Selector 0, also read past the end, keeps the
    // default value; 1 takes eight raw bytes; 2 to 21 cover the 20 table entries of special_value;
    // the rest give eighths, from −13.25 at 22 to 15.875 at 255.
    f.call = colljac_small::make_call(kind, f.sizes, [&in, &used](std::size_t index) {
        ++used;
        const std::uint8_t selector = in.byte();
        if (selector == 0) return colljac_small::default_value(index);
        if (selector == 1) return in.raw_double();
        if (selector < 22) return special_value(static_cast<std::uint8_t>(selector - 2));
        return static_cast<double>(selector - 128) / 8.0;
    });

    const std::vector<Item>& items = colljac_small::items(kind);
    // Mutations act one after the other on the same call, so a later one sees what an earlier one
    // left. They can therefore combine, for example shortening an item and then transposing it.
    for (const Mutation& m : mutations) {
        // 255 is the record itself; any other target is an item of the table.
        const std::size_t target = m.target == 255 ? items.size() : m.target % items.size();
        std::string what;
        if (target == items.size()) {
            auto& slot = f.call.arrays[static_cast<std::size_t>(f.call.record_position)];
            slot = mutate_record(slot.get(), m.action, m.argument, what);
            f.mutations.push_back("ProblemRecord: " + what);
            continue;
        }
        const Item& item = items[target];
        if (item.source == Source::input) {
            auto& slot = f.call.arrays[static_cast<std::size_t>(item.number)];
            slot = mutate_item(item, slot.get(), m.action, m.argument, what);
        } else {
            mxArray* record = f.call.record();
            // The record may have been removed, truncated or turned into another class by an
            // earlier mutation. The mutation is then skipped but still reported.
            if (record == nullptr || !mxIsStruct(record) || mxGetNumberOfElements(record) < 1 ||
                item.number >= mxGetNumberOfFields(record)) {
                f.mutations.push_back(std::string(item.name) + ": not in the record");
                continue;
            }
            // The replacement is built from the current value before it is stored, and a null
            // replacement takes the field out of the record.
            standin::set_field(record, item.number,
                               mutate_item(item, field_of(record, item.number), m.action, m.argument, what));
        }
        f.mutations.push_back(std::string(item.name) + ": " + what);
    }

    const int required = colljac_small::input_count(kind);
    // No output, one, the most the row returns, or one more.
    const int output_limit = colljac_small::plugin_row(kind).row->output_limit;
    // The two lowest bits choose the output count; 0, which short inputs give, asks for one
    // output.
    switch (call_shape & 3) {
        case 1: f.nlhs = 0; break;
        case 2: f.nlhs = output_limit + 1; break;
        case 3: f.nlhs = output_limit; break;
        default: f.nlhs = 1; break;
    }
    // Bits 2 to 4 choose the input count. Values 1 to 4 give wrong or unusual counts, while 0 and
    // 5 to 7 all give the required one, so about half of the calls get past the count check.
    switch ((call_shape >> 2) % 8) {
        case 1: f.nrhs = required - 1; break;
        case 2: f.nrhs = 0; break;
        case 3: f.nrhs = required + 1; break;
        case 4: f.nrhs = required - 2; break;
        default: f.nrhs = required; break;
    }
    while (static_cast<int>(f.call.arrays.size()) < f.nrhs) f.call.arrays.push_back(standin::empty());
    // Bit 5: the options {batch: true} right after the inputs; bit 6 with it:
    // batch_bytes 64, about one interval per batch.
    if ((call_shape & 0x20) != 0 && f.nrhs >= required) {
        // Options are added only when all required inputs are passed, since they belong at index
        // required. Call shape 0x60, for instance, passes one output, required + 1 inputs and both
        // options.
        const bool small = (call_shape & 0x40) != 0;
        std::vector<std::string> names = {"batch"};
        if (small) names.push_back("batch_bytes");
        standin::ArrayPtr options = standin::named_structure(names);
        standin::set_field(options.get(), 0, standin::logical_scalar(true));
        if (small) standin::set_field(options.get(), 1, standin::scalar(64.0));
        while (static_cast<int>(f.call.arrays.size()) <= required) f.call.arrays.push_back(standin::empty());
        // Replaces the empty array that padding put at this index, so the options do not move any
        // other input.
        f.call.arrays[static_cast<std::size_t>(required)] = std::move(options);
        f.nrhs = std::max(f.nrhs, required + 1);
        f.batched = true;
    }
    // Allocation bytes below 200 let all allocations succeed; 200 fails the first and 255 the
    // 56th.
    f.fail_allocation = allocation >= 200 ? static_cast<std::size_t>(allocation - 199) : 0;
    f.octave_order = (call_shape & 0x80) != 0;
    (void)used;
    return f;
}

// ---- judging the inputs -------------------------------------------------------

namespace {

// A count as the plug-ins read it: the first value truncated toward zero.
struct CountValue {
    // Stays false unless count() accepted the value, so a count that is missing or refused cannot
    // enter a size calculation.
    bool ok = false;
    std::int64_t value = 0;
};

bool within_32_bits(double v, std::int64_t& truncated) {
    // The bounds are open and lie one past the 32-bit limits, because truncation comes after:
    // 2147483647.9 passes as 2147483647 and −2147483648.9 as −2147483648. Written as a negation,
    // the test also refuses NaN. On failure truncated is left untouched.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
    truncated = static_cast<std::int64_t>(v);
    return true;
}

// Gathers the culprits of one call. It holds a reference to the caller's vector of inputs, which
// must outlive it, and run() is meant for a single use, since the culprits and counts accumulate
// in members.
class Judge {
public:
    Judge(Kind kind, const std::vector<const mxArray*>& inputs, int nlhs)
        : kind_(kind), inputs_(inputs), nlhs_(nlhs) {}

    std::vector<Culprit> run() {
        const int required = colljac_small::input_count(kind_);
        if (nlhs_ > colljac_small::plugin_row(kind_).row->output_limit) add("nargout", "");
        // Too few inputs give this unnamed culprit as well as one for each missing input found
        // below, as a plug-in may report either.
        if (static_cast<int>(inputs_.size()) < required) add("nargin", "");
        record_ = input(colljac_small::record_position(kind_));
        if (record_ == nullptr) {
            add("nargin", "ProblemRecord");
        } else if (!mxIsStruct(record_) || mxGetNumberOfElements(record_) < 1) {
            add("notStruct", "ProblemRecord");
            // Dropping the record stops the field checks, so an unusable record does not also list
            // its fields as missing.
            record_ = nullptr;
        }

        const std::vector<Item>& items = colljac_small::items(kind_);
        // Counts first: the sizes decide every length check.
        for (const Item& item : items)
            if (item.form == Form::count) count(item);
        // The stride is left out, because only the strided form needs it and tests it there.
        bool sizes_valid = n_.ok && N_.ok && m_.ok && P_.ok && G_.ok;
        if (sizes_valid) {
            // Both factors fit in 32 bits, so the 64-bit product is at most 2^62 and cannot
            // overflow. For N = 2, m = 2 and n = 2 the record must say P = 5 and G = 10, which
            // makes R = 8.
            if (P_.value != N_.value * m_.value + 1) {
                add("sizeMismatch", "time_points");
                sizes_valid = false;
            }
            if (G_.value != P_.value * n_.value) {
                add("sizeMismatch", "coord_count");
                sizes_valid = false;
            }
        }
        colljac_small::Dims d;
        if (sizes_valid) {
            d.n = n_.value;
            d.N = N_.value;
            d.m = m_.value;
            d.P = P_.value;
            d.G = G_.value;
            d.R = d.G - d.n;
        }

        // The number of active parameters decides which period is read.
        std::int64_t a = -1;
        // The number of elements counts here, not their values. If the field is absent or of
        // another class, a stays −1.
        for (const Item& item : items)
            if (item.number == field::active_params.number && item.source == Source::field) {
                const mxArray* active = get(item);
                if (real_dense_double(active)) a = static_cast<std::int64_t>(mxGetNumberOfElements(active));
            }

        for (const Item& item : items) {
            if (item.form == Form::count) continue;
            // Items read only for certain numbers of active parameters are passed over when that
            // number is unknown or does not call for them; a culprit for an item the plug-in never
            // reads would be wrong.
            if (item.when != colljac_small::When::always && (a < 0 || !colljac_small::read_for(item, a)))
                continue;
            check(item, sizes_valid, d);
        }
        return culprits_;
    }

private:
    void add(const char* reason, const std::string& name) { culprits_.push_back({reason, name}); }

    const mxArray* input(int position) const {
        return position < static_cast<int>(inputs_.size()) ? inputs_[static_cast<std::size_t>(position)]
                                                           : nullptr;
    }

    const mxArray* get(const Item& item) const {
        if (item.source == Source::input) return input(item.number);
        return field_of(record_, item.number);
    }

    // Present, or a culprit named after the item; false if absent.
    bool present(const Item& item, const mxArray* value) {
        // A missing input is a matter of the argument count, a missing field one of the record,
        // hence the two reasons.
        if (value != nullptr) return true;
        if (item.source == Source::input)
            add("nargin", item.name);
        else if (record_ != nullptr)
            add("missingField", item.name);
        return false;
    }

    void count(const Item& item) {
        if (item.source == Source::field && record_ == nullptr) return;
        const mxArray* value = get(item);
        if (!present(item, value)) return;
        if (!real_dense_double(value)) return add("wrongClass", item.name);
        if (mxGetNumberOfElements(value) < 1) return add("badCount", item.name);
        std::int64_t v = 0;
        // The minimum is compared after truncation, so 0.5 counts as 0 and fails wherever the
        // minimum is 1.
        if (!within_32_bits(mxGetPr(value)[0], v) || v < item.minimum) return add("badCount", item.name);
        CountValue c{true, v};
        // Keeps the counts that size checks depend on; others only have to be valid themselves.
        switch (item.number) {
            case field::dim.number: n_ = c; break;
            case field::mesh_intervals.number: N_ = c; break;
            case field::colloc_points.number: m_ = c; break;
            case field::time_points.number: P_ = c; break;
            case field::coord_count.number: G_ = c; break;
            case field::border_stride.number: stride_ = c; break;
            default: break;
        }
    }

    void check(const Item& item, bool sizes_valid, const colljac_small::Dims& d) {
        if (item.source == Source::field && record_ == nullptr) return;
        const mxArray* value = get(item);
        if (!present(item, value)) return;
        if (item.form == Form::any) return;
        // basis_derivatives may also be real sparse (its rows are in order
        // here: the mutations make them so); then only its shape is checked,
        // and a row that takes it dense only refuses it once its shape is read.
        const bool sparse_basis = item.source == Source::field &&
                                  item.number == field::basis_derivatives.number && mxIsDouble(value) &&
                                  mxIsSparse(value) && !mxIsComplex(value);
        if (!real_dense_double(value) && !sparse_basis) return add("wrongClass", item.name);
        // Does not return, so the shape is still checked below and a sparse matrix can yield both
        // wrongClass and badShape, whichever the plug-in meets first.
        if (sparse_basis && !colljac_small::plugin_row(kind_).row->sparse_basis_derivatives)
            add("wrongClass", item.name);
        const auto have = static_cast<std::int64_t>(mxGetNumberOfElements(value));
        switch (item.form) {
            case Form::doubles: {
                if (item.length == Length::any) return;
                // A length of one is known without the sizes; for the others a culprit would rest
                // on counts that are themselves refused.
                if (item.length != Length::one && !sizes_valid) return;
                // Only a shortage matters: longer arrays are accepted and their extra values
                // ignored.
                if (have < colljac_small::extent(item.length, d).first) add("tooShort", item.name);
                return;
            }
            case Form::matrix: {
                if (!sizes_valid) return;
                const auto shape = colljac_small::extent(item.length, d);
                // Unlike plain doubles, a matrix must match exactly in both directions, which is
                // where a transposed one is caught.
                if (static_cast<std::int64_t>(mxGetM(value)) != shape.first ||
                    static_cast<std::int64_t>(mxGetN(value)) != shape.second)
                    add("badShape", item.name);
                return;
            }
            case Form::strided: {
                // Interval i reads i·stride … i·stride + m·n − 1, the boundary
                // rows N·stride … N·stride + n − 1: the farthest read decides.
                if (!sizes_valid || !stride_.ok) return;
                // With N = 2, m = 2, n = 2 and stride 4 the boundary rows end at 10 and the last
                // interval at 8, so 10 values are needed. With stride 1 the ends are 4 and 5, and
                // the interval decides. In general it does when the stride is below m·n − n.
                std::int64_t needed = d.N * stride_.value + d.n;
                if (d.N > 0 && (d.N - 1) * stride_.value + d.m * d.n > needed)
                    needed = (d.N - 1) * stride_.value + d.m * d.n;
                if (have < needed) add("badStride", item.name);
                return;
            }
            case Form::parameters: {
                const double* v = mxGetPr(value);
                // One value outside the 32-bit range is enough, and returning at once keeps the
                // item from being listed twice. An empty list passes unless the item must be
                // single.
                for (std::int64_t k = 0; k < have; ++k) {
                    std::int64_t t = 0;
                    if (!within_32_bits(v[k], t)) return add(item.reason, item.name);
                }
                if (item.single && have != 1) add(item.reason, item.name);
                return;
            }
            default:
                return;
        }
    }

    Kind kind_;
    const std::vector<const mxArray*>& inputs_;
    int nlhs_;
    // Null until run() sets it, and again null if the record is unusable; the field checks test it
    // before they look anything up.
    const mxArray* record_ = nullptr;
    CountValue n_, N_, m_, P_, G_, stride_;
    std::vector<Culprit> culprits_;
};

// Returns 0 for a value that is absent, empty, of another class or outside the 32-bit range, since
// t then keeps its initial 0.
std::int64_t first_truncated(const mxArray* value) {
    if (!real_dense_double(value) || mxGetNumberOfElements(value) < 1) return 0;
    std::int64_t t = 0;
    within_32_bits(mxGetPr(value)[0], t);
    return t;
}

}  // namespace

std::vector<Culprit> judge_inputs(Kind kind, const std::vector<const mxArray*>& inputs, int nlhs) {
    return Judge(kind, inputs, nlhs).run();
}

// Checks nothing, so the result describes the call only if judge_inputs found no culprit; for
// other inputs, refused counts simply appear as 0.
colljac_small::Dims implied_dims(Kind kind, const std::vector<const mxArray*>& inputs) {
    const auto at = static_cast<std::size_t>(colljac_small::record_position(kind));
    const mxArray* record = at < inputs.size() ? inputs[at] : nullptr;
    auto first = [record](colljac::RecordField f) { return first_truncated(field_of(record, f.number)); };
    colljac_small::Dims d;
    d.n = first(field::dim);
    d.N = first(field::mesh_intervals);
    d.m = first(field::colloc_points);
    d.P = first(field::time_points);
    d.G = first(field::coord_count);
    d.R = d.G - d.n;
    d.stride = first(field::border_stride);
    const mxArray* active = field_of(record, field::active_params.number);
    // Takes the element count whatever the class of the array, and 0 when the field is absent.
    d.a = active != nullptr ? static_cast<std::int64_t>(mxGetNumberOfElements(active)) : 0;
    return d;
}

}  // namespace colljac_fuzz
