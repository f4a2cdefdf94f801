#pragma once

#include <string>

namespace vordane {
namespace bench {

// A generated story in UTF-8 for the benchmarks that load one: each page is three lines of text
// with line breaks, a click wait and a page break, about 236 bytes, so 5000 pages make a
// scenario of about 1.2 MB. Lines begin with a kanji, never a letter, so none is a line tag.
inline std::string MakeStory(int pages)
{
    std::string story;
    story.reserve(static_cast<size_t>(pages) * 240);
    for (int page = 1; page <= pages; ++page) {
        story += "物語の" + std::to_string(page) + "頁目です。そう言って彼女は窓の外を眺めた。[rt]\n";
        story += "遠くで鳥が鳴いている。空は青く、風はやわらかい。[rt]\n";
        story += "二人はしばらく黙ったまま、同じ景色を見ていた。[@]\n[rp]\n";
    }
    return story;
}

} // namespace bench
} // namespace vordane
