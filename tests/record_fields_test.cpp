// The record's field positions and the plug-ins' inputs are written down
// once, in core/record_fields.h and plugins/table.h; the Octave toolbox and
// the README name them again. Each place is read here and compared with the
// headers: a position that disagrees fails, naming the file, the line and
// both values. Octave's cell indices are 1-based (values{k + 1} is field k).
#include "core/record_fields.h"
#include "plugins/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace field = colljac::field;
namespace table = colljac::table;

// The source tree; COLLJAC_CHECKED_TREE in the environment points the test
// at another copy (to see it fail on a copy with a wrong position).
std::string source_root() {
    const char* other = std::getenv("COLLJAC_CHECKED_TREE");
    return other != nullptr && *other != '\0' ? other : COLLJAC_SOURCE_DIR;
}

std::vector<std::string> lines_of(const std::string& relative) {
    std::ifstream in(source_root() + "/" + relative);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string text_of(const std::string& relative) {
    std::ostringstream joined;
    for (const std::string& line : lines_of(relative)) joined << line << '\n';
    return joined.str();
}

// The position of the field called `name`, or -1.
int position_of(const std::string& name) {
    for (const colljac::RecordField& f : field::all)
        if (name == f.name) return f.number;
    return -1;
}

// The field names in `text`, in order (words that are field names).
std::vector<std::string> field_names_in(const std::string& text) {
    std::vector<std::string> names;
    static const std::regex word("[a-z_0-9]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
        if (position_of(it->str()) >= 0) names.push_back(it->str());
    return names;
}

// A list of numbers as the README and the comments write them: "10, 11",
// "65–68" (an en dash) or "57 to 59", read from the start of `text` up to
// the first thing that is none of these.
std::vector<int> number_list(const std::string& text) {
    static const std::regex item("^[\\s,]*(\\d+)(?:\\s*(?:\xE2\x80\x93|to)\\s*(\\d+))?");
    std::vector<int> numbers;
    std::string rest = text;
    std::smatch m;
    while (std::regex_search(rest, m, item)) {
        const int first = std::stoi(m[1]);
        const int last = m[2].matched ? std::stoi(m[2]) : first;
        for (int k = first; k <= last; ++k) numbers.push_back(k);
        rest = m.suffix();
    }
    return numbers;
}

std::string where(const std::string& file, std::size_t line) { return file + ":" + std::to_string(line + 1); }

TEST(RecordFields, TheHeaderListsEachPositionOnceWithinTheRecord) {
    std::set<int> seen;
    for (const colljac::RecordField& f : field::all) {
        EXPECT_TRUE(seen.insert(f.number).second) << f.name << " shares position " << f.number;
        EXPECT_LT(f.number, field::record_field_count) << f.name;
    }
}

// colljac_mesh.m builds the record from a table of {position, name, value}
// rows and describes the positions in its help text.
TEST(RecordFields, TheToolboxRecordPutsEachFieldAtItsPosition) {
    const std::string file = "octave/inst/colljac_mesh.m";
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_FALSE(lines.empty()) << file;
    static const std::regex row("^\\s*(\\d+), '([a-z_0-9]+)', ");
    std::set<std::string> built;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::smatch m;
        if (!std::regex_search(lines[k], m, row)) continue;
        built.insert(m[2]);
        EXPECT_EQ(std::stoi(m[1]), position_of(m[2])) << where(file, k) << ": " << m[2];
    }
    for (const colljac::RecordField& f : field::all) EXPECT_TRUE(built.count(f.name)) << file << " does not build " << f.name;

    // The help text: "%   <positions>  <names ...>", names running on over
    // the lines that start with "%" and blanks up to the next positions.
    static const std::regex positions_line("^%   (\\d.*)$");
    std::set<std::string> described;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::smatch m;
        if (!std::regex_search(lines[k], m, positions_line)) continue;
        const std::vector<int> numbers = number_list(m[1]);
        std::string names_text = m[1];
        for (std::size_t next = k + 1; next < lines.size() && std::regex_search(lines[next], std::regex("^%\\s{4,}[a-z]"));
             ++next)
            names_text += " " + lines[next];
        const std::vector<std::string> names = field_names_in(names_text);
        ASSERT_EQ(numbers.size(), names.size()) << where(file, k) << ": " << lines[k];
        for (std::size_t j = 0; j < names.size(); ++j) {
            described.insert(names[j]);
            EXPECT_EQ(numbers[j], position_of(names[j])) << where(file, k) << ": " << names[j];
        }
    }
    for (const colljac::RecordField& f : field::all)
        EXPECT_TRUE(described.count(f.name)) << file << "'s help does not give the position of " << f.name;

    // Room for every field: names for positions 0:last and a cell of that many.
    const std::string text = text_of(file);
    const int last = field::record_field_count - 1;
    EXPECT_NE(text.find("0:" + std::to_string(last) + ","), std::string::npos) << file;
    EXPECT_NE(text.find("cell (1, " + std::to_string(field::record_field_count) + ")"), std::string::npos) << file;
}

// colljac_record.m reads fields by 0-based position (whole (k)) and by
// 1-based cell index (values{k + 1}), each line ending with the field's name.
TEST(RecordFields, TheToolboxReaderReadsEachFieldAtItsPosition) {
    const std::string file = "octave/inst/private/colljac_record.m";
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_FALSE(lines.empty()) << file;
    static const std::regex zero_based("whole \\((\\d+)\\).*% ([a-z_0-9]+)\\s*$");
    static const std::regex one_based("values\\{(\\d+)\\}.*% ([a-z_0-9]+)\\s*$");
    int reads = 0, highest = -1;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::smatch m;
        int position = -1;
        if (std::regex_search(lines[k], m, zero_based))
            position = std::stoi(m[1]);
        else if (std::regex_search(lines[k], m, one_based))
            position = std::stoi(m[1]) - 1;
        else
            continue;
        ++reads;
        highest = std::max(highest, position);
        EXPECT_EQ(position, position_of(m[2])) << where(file, k) << ": " << m[2] << " (" << lines[k] << ")";
    }
    EXPECT_GE(reads, 12) << file << ": the reads no longer name their fields";
    // Its check of the record's length asks for the highest field it reads.
    const std::string text = text_of(file);
    EXPECT_NE(text.find("numel (values) < " + std::to_string(highest + 1)), std::string::npos)
        << file << " reads field " << highest << " but checks for another length";
}

// colljac_border_fields.m: "positions = [..];  % name, name ...".
TEST(RecordFields, TheToolboxBordersNameTheirPositions) {
    const std::string file = "octave/inst/private/colljac_border_fields.m";
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_FALSE(lines.empty()) << file;
    static const std::regex positions("positions = \\[([0-9, ]+)\\];\\s*%(.*)$");
    int lists = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::smatch m;
        if (!std::regex_search(lines[k], m, positions)) continue;
        ++lists;
        const std::vector<int> numbers = number_list(m[1]);
        const std::vector<std::string> names = field_names_in(m[2]);
        ASSERT_EQ(numbers.size(), names.size()) << where(file, k) << ": " << lines[k];
        for (std::size_t j = 0; j < names.size(); ++j)
            EXPECT_EQ(numbers[j], position_of(names[j])) << where(file, k) << ": " << names[j];
    }
    EXPECT_EQ(lists, 5) << file << ": one list per bordered plug-in";
}

// The README's table of record fields: "| positions | `names` | form |".
TEST(RecordFields, TheReadmeTableGivesEachFieldItsPosition) {
    const std::string file = "README.md";
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_FALSE(lines.empty()) << file;
    std::size_t k = 0;
    while (k < lines.size() && lines[k].rfind("### Record fields by number", 0) != 0) ++k;
    ASSERT_LT(k, lines.size()) << file << " has no table of record fields";
    static const std::regex row("^\\| ([0-9, \xE2\x80\x93]+) \\| ([^|]+) \\|");
    std::set<std::string> listed;
    for (++k; k < lines.size() && lines[k].rfind("###", 0) != 0; ++k) {
        std::smatch m;
        if (!std::regex_search(lines[k], m, row)) continue;
        const std::vector<int> numbers = number_list(m[1]);
        const std::vector<std::string> names = field_names_in(m[2]);
        ASSERT_EQ(numbers.size(), names.size()) << where(file, k) << ": " << lines[k];
        for (std::size_t j = 0; j < names.size(); ++j) {
            listed.insert(names[j]);
            EXPECT_EQ(numbers[j], position_of(names[j])) << where(file, k) << ": " << names[j];
        }
    }
    for (const colljac::RecordField& f : field::all) EXPECT_TRUE(listed.count(f.name)) << file << " does not list " << f.name;
}

// "**`name`** — inputs 0–3, 6–8, 10; fields 10, 11, ..." for every row the
// README describes in that form; the options' position in its sentence.
TEST(PluginTable, TheReadmeGivesEachPluginsInputsAndFields) {
    const std::string file = "README.md";
    const std::string text = text_of(file);
    ASSERT_FALSE(text.empty()) << file;
    int described = 0;
    for (const table::PluginRow* row : table::all_rows) {
        const std::string head = std::string("**`") + row->name + "`** \xE2\x80\x94 inputs ";
        const std::size_t at = text.find(head);
        if (at == std::string::npos) continue;  // described by another row ("as `cyclemat`, ...")
        ++described;
        std::vector<int> inputs{row->record_position};
        for (const table::InputRead& read : row->inputs) inputs.push_back(read.position);
        std::sort(inputs.begin(), inputs.end());
        std::vector<int> fields;
        for (const table::FieldRead& read : table::mesh_fields) fields.push_back(read.field.number);
        for (const table::FieldRead& read : row->fields) fields.push_back(read.field.number);
        std::sort(fields.begin(), fields.end());

        const std::string rest = text.substr(at + head.size());
        EXPECT_EQ(number_list(rest), inputs) << file << ": the inputs of " << row->name;
        const std::size_t fields_at = rest.find("; fields ");
        ASSERT_NE(fields_at, std::string::npos) << file << ": no fields for " << row->name;
        EXPECT_EQ(number_list(rest.substr(fields_at + 9)), fields) << file << ": the fields of " << row->name;
    }
    EXPECT_GE(described, 7) << file;

    // "An optional structure of options at position 11 (`a`, `b`), 10 (`c`) or 9 (...)."
    const std::size_t options_at = text.find("An optional structure of options at position ");
    ASSERT_NE(options_at, std::string::npos) << file;
    const std::string sentence = text.substr(options_at, text.find('.', options_at) - options_at);
    static const std::regex group("(\\d+) \\(([^)]*)\\)");
    std::map<std::string, int> stated;
    for (auto it = std::sregex_iterator(sentence.begin(), sentence.end(), group); it != std::sregex_iterator(); ++it) {
        const std::string names = (*it)[2];
        static const std::regex name("`([a-z_]+)`");
        for (auto n = std::sregex_iterator(names.begin(), names.end(), name); n != std::sregex_iterator(); ++n)
            stated[(*n)[1]] = std::stoi((*it)[1]);
    }
    for (const table::PluginRow* row : table::all_rows) {
        ASSERT_TRUE(stated.count(row->name)) << file << ": no options position for " << row->name;
        EXPECT_EQ(stated[row->name], row->options_position) << file << ": the options of " << row->name;
    }
}

}  // namespace
