// makefont: turns the hand-drawn font in data/font.txt into ALPHA.SET and a
// C++ copy of the same bytes that is compiled into the game.
//
//   makefont FONT.TXT ALPHA.SET BUILTIN.CPP
//
// font.txt format:
//   # comment            (outside glyphs only; glyph rows may start with '#')
//   = SYMBOL INDEX       legend: one character stands for one palette index
//   glyph N [anything]   followed by exactly 6 rows of 6 legend symbols
// Glyphs must appear in order, one for every character from 32 to 122.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int first_char = 32;
constexpr int last_char = 122;
constexpr int glyph_count = last_char - first_char + 1;
constexpr int glyph_size = 6;
constexpr int glyph_bytes = glyph_size * glyph_size;
constexpr int font_bytes = glyph_count * glyph_bytes;

struct Error {
    int line;
    std::string message;
};

bool all_digits(const std::string& s)
{
    if (s.empty() || s.size() > 3)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::vector<std::string> split(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

bool is_glyph_line(const std::string& line)
{
    return line.compare(0, 5, "glyph") == 0 && (line.size() == 5 || line[5] == ' ' || line[5] == '\t');
}

bool is_legend_line(const std::string& line)
{
    return line.size() >= 1 && line[0] == '=' && (line.size() == 1 || line[1] == ' ' || line[1] == '\t');
}

bool looks_like_row(const std::string& line, const std::map<char, int>& legend)
{
    if (line.size() != glyph_size)
        return false;
    for (char c : line)
        if (!legend.count(c))
            return false;
    return true;
}

void parse_legend(const std::string& line, int lineno, std::map<char, int>& legend)
{
    std::vector<std::string> w = split(line);
    if (w.size() != 3 || w[1].size() != 1)
        throw Error{lineno, "legend line must be '= SYMBOL INDEX' with a one-character symbol"};
    char sym = w[1][0];
    if (!all_digits(w[2]) || std::stoi(w[2]) > 255)
        throw Error{lineno, "legend index '" + w[2] + "' is outside 0..255"};
    int index = std::stoi(w[2]);
    // 13 and 26 (CR and ^Z) get eaten or cut short by text-mode reads.
    if (index == 13 || index == 26)
        throw Error{lineno, "legend index " + w[2] + " is not allowed (13 and 26 upset text-mode reads)"};
    if (legend.count(sym))
        throw Error{lineno, std::string("duplicate legend symbol '") + sym + "'"};
    legend[sym] = index;
}

// Returns the glyph code named on a "glyph N" line.
int parse_glyph_header(const std::string& line, int lineno, int expected)
{
    std::vector<std::string> w = split(line);
    if (w.size() < 2 || !all_digits(w[1]))
        throw Error{lineno, "glyph line must be 'glyph N' with a decimal character code"};
    int code = std::stoi(w[1]);
    if (expected > last_char)
        throw Error{lineno, "glyph " + w[1] + " after the last glyph (" + std::to_string(last_char) + ")"};
    if (code != expected)
        throw Error{lineno,
                    "glyph " + w[1] + " out of order or missing glyphs: expected glyph " + std::to_string(expected)};
    return code;
}

void parse_row(const std::string& line, int lineno, int code, const std::map<char, int>& legend, unsigned char* out)
{
    if (line.size() != glyph_size)
        throw Error{lineno, "glyph " + std::to_string(code) + ": row has " + std::to_string(line.size()) +
                                " symbols, expected " + std::to_string(glyph_size)};
    for (int x = 0; x < glyph_size; ++x) {
        auto it = legend.find(line[x]);
        if (it == legend.end())
            throw Error{lineno, "glyph " + std::to_string(code) + ": unknown symbol '" + line[x] + "'"};
        out[x] = static_cast<unsigned char>(it->second);
    }
}

std::vector<unsigned char> parse_font(std::istream& in)
{
    std::vector<unsigned char> font(font_bytes, 0);
    std::map<char, int> legend;
    int next = first_char; // code of the next glyph we expect
    int code = 0;          // glyph whose rows are being read
    int rows = -1;         // rows read so far, -1 when not inside a glyph
    bool just_closed = false;
    std::string line;
    int lineno = 0;

    while (std::getline(in, line)) {
        ++lineno;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();

        if (rows >= 0) {
            if (line.empty() || is_glyph_line(line))
                throw Error{lineno, "glyph " + std::to_string(code) + " has " + std::to_string(rows) +
                                        " rows, expected " + std::to_string(glyph_size)};
            unsigned char* out = &font[(code - first_char) * glyph_bytes + rows * glyph_size];
            parse_row(line, lineno, code, legend, out);
            if (++rows == glyph_size) {
                rows = -1;
                just_closed = true;
            }
            continue;
        }

        // A seventh row would otherwise pass for a comment when it starts with '#'.
        if (just_closed && looks_like_row(line, legend))
            throw Error{lineno,
                        "glyph " + std::to_string(code) + " has more than " + std::to_string(glyph_size) + " rows"};
        just_closed = false;

        if (line.empty() || line[0] == '#')
            continue;
        if (is_legend_line(line)) {
            parse_legend(line, lineno, legend);
        } else if (is_glyph_line(line)) {
            code = parse_glyph_header(line, lineno, next);
            ++next;
            rows = 0;
        } else {
            throw Error{lineno, "unexpected line: '" + line + "'"};
        }
    }
    if (rows >= 0)
        throw Error{lineno, "glyph " + std::to_string(code) + " has " + std::to_string(rows) + " rows, expected " +
                                std::to_string(glyph_size)};
    if (next <= last_char)
        throw Error{lineno, "font ends early: glyph " + std::to_string(next) + " is missing"};
    return font;
}

bool write_file(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    return static_cast<bool>(out);
}

std::string builtin_source(const std::vector<unsigned char>& font)
{
    std::string s = "// Generated from data/font.txt by tools/makefont. Do not edit.\n\n"
                    "extern const unsigned char builtinfont[" +
                    std::to_string(font_bytes) + "] = {\n";
    for (int g = 0; g < glyph_count; ++g) {
        int c = first_char + g;
        s += "    /* " + std::to_string(c) + (c == ' ' ? std::string() : std::string(" ") + char(c)) + " */\n   ";
        for (int i = 0; i < glyph_bytes; ++i)
            s += " " + std::to_string(font[g * glyph_bytes + i]) + ",";
        s += "\n";
    }
    s += "};\n";
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: makefont FONT.TXT ALPHA.SET BUILTIN.CPP\n";
        return 1;
    }
    const std::string src = argv[1], alpha = argv[2], builtin = argv[3];

    std::ifstream in(src, std::ios::binary);
    if (!in) {
        std::cerr << src << ": cannot open\n";
        return 1;
    }
    std::vector<unsigned char> font;
    try {
        font = parse_font(in);
    } catch (const Error& e) {
        std::cerr << src << ":" << e.line << ": " << e.message << "\n";
        return 1;
    }

    // Write both under temporary names first so a failure leaves no half file.
    const std::string alpha_tmp = alpha + ".tmp", builtin_tmp = builtin + ".tmp";
    std::string bytes(font.begin(), font.end());
    if (!write_file(alpha_tmp, bytes) || !write_file(builtin_tmp, builtin_source(font)) ||
        std::rename(alpha_tmp.c_str(), alpha.c_str()) != 0 || std::rename(builtin_tmp.c_str(), builtin.c_str()) != 0) {
        std::perror("makefont: writing output");
        std::remove(alpha_tmp.c_str());
        std::remove(builtin_tmp.c_str());
        return 1;
    }
    return 0;
}
