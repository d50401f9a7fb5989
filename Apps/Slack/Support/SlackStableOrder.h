#pragma once

// A stable sort for the Slack orderings, whose "within one point" ties are not transitive: a
// merge sort stays within its range whatever the comparison answers, where the standard sorts
// may not.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace corvaline {

template <class T, class Before>
void slackStableSort(std::vector<T>& items, const Before& before) {
    if (items.size() < 2) return;
    std::vector<T> buffer;
    buffer.reserve(items.size());
    for (size_t width = 1; width < items.size(); width *= 2) {
        buffer.clear();
        for (size_t start = 0; start < items.size(); start += 2 * width) {
            const size_t middle = std::min(start + width, items.size());
            const size_t end = std::min(start + 2 * width, items.size());
            size_t left = start;
            size_t right = middle;
            while (left < middle && right < end) {
                // The right item moves first only when it strictly comes before the left one.
                if (before(items[right], items[left])) {
                    buffer.push_back(std::move(items[right++]));
                } else {
                    buffer.push_back(std::move(items[left++]));
                }
            }
            while (left < middle) buffer.push_back(std::move(items[left++]));
            while (right < end) buffer.push_back(std::move(items[right++]));
        }
        items.swap(buffer);
    }
}

}  // namespace corvaline
