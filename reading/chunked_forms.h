// Counting the forms of a text that arrives in parts, counted apart (on other threads, or a
// block at a time), to exactly what count_forms over the whole text gives. Each part counts
// what lies between its first and last cut (form_cuts.h) and leaves its edges, the bytes
// before the first and after the last; the parts' edges, joined in the order of the text,
// are counted as the text they make together (tally_forms, count_forms's equal). Which thread
// counts which part is the caller's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/word_counts.h"
#include "reading/form_cuts.h"
#include "reading/form_tally.h"
#include "reading/word_forms.h"

namespace qlm {

// What a part of a text leaves to be counted with the parts around it.
struct TextEdges {
    bool starts_text = false;     // the part begins its text: nothing before it
    bool cut = false;             // a cut was met (always, for a part that begins its text)
    std::string head;             // before the first cut: all of the part when there is none
    std::string tail;             // after the last cut
    bool tail_continued = false;  // the tail begins a line that continues a broken word
};

// The bytes of one part fed in their order: whatever lies between cuts is counted at once,
// only the bytes around the cuts are kept.
class FormFeed {
public:
    explicit FormFeed(bool starts_text) {
        edges_.starts_text = starts_text;
        edges_.cut = starts_text;
    }

    template <typename Counts>
    void feed(const char* data, std::size_t size, Counts& counts) {
        if (!edges_.cut) {
            const std::optional<FormCut> first = first_form_cut(data, size);
            if (!first) {
                edges_.head.append(data, size);
                return;
            }
            edges_.head.append(data, first->before_end);
            edges_.cut = true;
            edges_.tail_continued = first->continued;
            data += first->after_begin;
            size -= first->after_begin;
        } else if (!edges_.tail.empty()) {
            // The bytes kept since the last cut, up to the first cut here.
            const std::optional<FormCut> first = first_form_cut(data, size);
            if (!first) {
                edges_.tail.append(data, size);
                return;
            }
            edges_.tail.append(data, first->before_end);
            tally_forms(edges_.tail.data(), edges_.tail.size(), edges_.tail_continued, counts);
            edges_.tail.clear();
            edges_.tail_continued = first->continued;
            data += first->after_begin;
            size -= first->after_begin;
        }
        // From a cut (or the text's start) on.
        const std::optional<FormCut> last = last_form_cut(data, size);
        if (!last) {
            edges_.tail.assign(data, size);
            return;
        }
        tally_forms(data, last->before_end, edges_.tail_continued, counts);
        edges_.tail.assign(data + last->after_begin, size - last->after_begin);
        edges_.tail_continued = last->continued;
    }

    TextEdges& edges() { return edges_; }

private:
    TextEdges edges_;
};

// The edges of the parts of the texts, joined in their order.
class FormJoin {
public:
    void join(TextEdges& edges, WordCounts& counts) {
        if (edges.starts_text) finish(counts);
        pending_.append(edges.head);
        if (!edges.cut) return;
        tally_forms(pending_.data(), pending_.size(), continued_, counts);
        pending_ = std::move(edges.tail);
        continued_ = edges.tail_continued;
    }

    // The text joined last has ended: what is pending of it is counted.
    void finish(WordCounts& counts) {
        tally_forms(pending_.data(), pending_.size(), continued_, counts);
        pending_.clear();
        continued_ = false;
    }

private:
    std::string pending_;
    bool continued_ = false;
};

}  // namespace qlm
