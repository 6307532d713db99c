// Compiles the readable connector-offset source (offsets.txt) into the 254-byte
// built-in table: rows 0-4, then row 6 (bone conduction), then row 5 (free
// field frontal), 36 bytes each, then NarrowBandOffset and ForeheadOffset.
// Any malformed line stops the build with a message naming it.
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Seven rows of 36 bytes each: 7 × 36 = 252 bytes, and the two single offsets bring the table to
// 254.
constexpr int kRows = 7;
constexpr int kColumns = 36;

int fail(const std::string &path, int line, const std::string &what)
{
    std::cerr << path << ':' << line << ": " << what << '\n';
    return 1;
}

bool readByte(std::istringstream &in, int &value)
{
    long v = 0;
    if (!(in >> v) || v < 0 || v > 255)
        return false;
    value = int(v);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: OffsetTableCompiler offsets.txt OFFSETS_1\n";
        return 2;
    }
    const std::string source = argv[1];
    std::ifstream in(source);
    if (!in)
        return fail(source, 0, "cannot open");

    std::array<std::array<int, kColumns>, kRows> rows{};
    std::array<bool, kRows> seen{};
    // -1 means not given yet; readByte stores only 0..255, so the check after the loop can tell a
    // missing entry from a zero.
    int narrowBand = -1;
    int forehead = -1;
    std::string text;
    for (int lineNo = 1; std::getline(in, text); ++lineNo) {
        // Everything from # onward is a comment; a line left blank by that is skipped.
        const auto hash = text.find('#');
        if (hash != std::string::npos)
            text.erase(hash);
        std::istringstream line(text);
        std::string key;
        if (!(line >> key))
            continue;
        if (key == "row") {
            int row = -1;
            if (!(line >> row) || row < 0 || row >= kRows)
                return fail(source, lineNo, "row number must be 0 to 6");
            // Each row may appear only once and in any order; seen records which rows have been
            // given.
            if (seen[row])
                return fail(source, lineNo, "row given twice");
            for (int c = 0; c < kColumns; ++c) {
                if (!readByte(line, rows[row][c]))
                    return fail(source, lineNo, "a row needs 36 values from 0 to 255");
            }
            std::string extra;
            // Any leftover token, numeric or not, means the row had more than 36 entries.
            if (line >> extra)
                return fail(source, lineNo, "more than 36 values");
            seen[row] = true;
        } else if (key == "NarrowBandOffset" || key == "ForeheadOffset") {
            // A repeated NarrowBandOffset or ForeheadOffset line is not refused: the last one
            // wins.
            int value = 0;
            if (!readByte(line, value))
                return fail(source, lineNo, "value must be 0 to 255");
            (key == "NarrowBandOffset" ? narrowBand : forehead) = value;
        } else {
            return fail(source, lineNo, "unknown entry '" + key + "'");
        }
    }
    for (int r = 0; r < kRows; ++r) {
        if (!seen[r])
            return fail(source, 0, "row " + std::to_string(r) + " is missing");
    }
    if (narrowBand < 0 || forehead < 0)
        return fail(source, 0, "NarrowBandOffset and ForeheadOffset are required");

    std::string out;
    // Row 6 is written before row 5, so the output order is rows 0 to 4, then 6, then 5.
    for (int row : {0, 1, 2, 3, 4, 6, 5}) {
        for (int v : rows[row])
            out.push_back(char(v));
    }
    out.push_back(char(narrowBand));
    out.push_back(char(forehead));

    // The output is truncated and written in binary; the stream state after the write catches both
    // a failed open and a failed write.
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(out.data(), std::streamsize(out.size()));
    if (!file)
        return fail(argv[2], 0, "cannot write");
    return 0;
}
