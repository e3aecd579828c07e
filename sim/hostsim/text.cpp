#include "text.hpp"

#include "simworld.h"

namespace hostsim {

LineRead readLine(std::istream& in, std::string& line, size_t limit) {
    line.clear();
    std::streambuf* buf = in.rdbuf();
    if (!buf || !in.good()) return LineRead::End;
    using Traits = std::istream::traits_type;
    bool any = false;
    for (;;) {
        Traits::int_type c = buf->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            return any ? LineRead::Line : LineRead::End;
        }
        any = true;
        if (Traits::to_char_type(c) == '\n') return LineRead::Line;
        if (line.size() == limit) return LineRead::TooLong;
        line.push_back(Traits::to_char_type(c));
    }
}

std::string escapeControls(const std::string& text) {
    return simw_escape_text(text.data(), static_cast<int>(text.size()));
}

}  // namespace hostsim
