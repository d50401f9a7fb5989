#pragma once

// The reading of a markdown table in a Codex reply, over either kind of element: a group whose
// first child is a table of the rows, columns and header reference group it claims, every cell
// at its index, every reference naming its very cell, and the siblings after it proven chrome
// without text. Private to the extractor: only its reading includes this header.

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptElementReading.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"
#include "Platform/Core/UnicodeText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline {

template <class Element>
class CodexTranscriptExtractor::TableReading : public ElementReading<Element> {
    using Base = ElementReading<Element>;

public:
    using Base::boundedChildrenRecognition;
    using Base::inlineText;
    using Base::semanticRole;
    using typename Base::BoundedChildrenRecognition;
    using typename Base::Reader;

    static MarkdownTableRecognition markdownTable(const Element& group, const Reader& reader,
                                                  int64_t& visitedNodeCount) {
        using Kind = MarkdownTableRecognition::Kind;
        using ChildrenKind = typename BoundedChildrenRecognition::Kind;
        using RoleKind = SemanticStringRead::Kind;
        const MarkdownTableRecognition readFailed{.kind = Kind::readFailed};
        const MarkdownTableRecognition unproven{.kind = Kind::unproven};

        const auto groupChildren = boundedChildrenRecognition(group, reader);
        if (groupChildren.kind == ChildrenKind::unreadable) return readFailed;
        if (groupChildren.kind == ChildrenKind::tooManyChildren || groupChildren.children.empty()) return unproven;
        const auto& table = groupChildren.children.front();
        if (!visit(visitedNodeCount)) return readFailed;
        const auto tableRole = semanticRole(table, reader);
        if (tableRole.kind == RoleKind::failure) return readFailed;
        if (tableRole.kind == RoleKind::noValue) return unproven;
        if (tableRole.value != Page::table) return {.kind = Kind::notTable};

        TableSize size;
        if (auto refused = tableSize(table, reader, size)) return *refused;
        TableParts parts;
        if (auto refused = tableParts(table, size, reader, visitedNodeCount, parts)) return *refused;
        std::vector<std::vector<Element>> rowCells;
        std::vector<std::string> lines;
        if (auto refused = tableLines(parts, size, reader, visitedNodeCount, rowCells, lines)) return *refused;

        switch (tableReferenceMetadata(parts.columns, *parts.headerGroup, rowCells, reader, visitedNodeCount)) {
            case StructuralRecognition::proven: break;
            case StructuralRecognition::unproven: return {.kind = Kind::unreadable};
            case StructuralRecognition::failed: return readFailed;
        }
        const auto hasUnreadableSibling = unreadableSiblingAfter(groupChildren.children, reader);
        if (!hasUnreadableSibling) return readFailed;

        std::string joined;
        for (size_t index = 0; index < lines.size(); ++index) {
            if (index > 0) joined += '\n';
            joined += lines[index];
        }
        return {.kind = Kind::table, .text = std::move(joined), .hasUnreadableSibling = *hasUnreadableSibling};
    }

private:
    struct TableSize {
        int64_t rows = 0;
        int64_t columns = 0;
    };
    // The table's children: its rows, then its columns, then the group that references the header
    // cells, last.
    struct TableParts {
        std::vector<Element> rows;
        std::vector<Element> columns;
        std::optional<Element> headerGroup;
    };

    // The rows and columns the table claims, each at least one and within the limits; what the
    // table is instead when they are not.
    static std::optional<MarkdownTableRecognition> tableSize(const Element& table, const Reader& reader,
                                                             TableSize& size) {
        using Kind = MarkdownTableRecognition::Kind;
        const auto count = [&](std::string_view attribute) -> std::optional<std::optional<int64_t>> {
            const auto read = reader.intAttributeResult(attribute, table, readTimeout);
            if (read.template is<AXIntReadResult::Failure>()) return std::nullopt;
            const auto value = read.availableValue();
            if (!value || *value < 1) return std::optional<int64_t>();
            return value;
        };
        const auto rowCount = count(Page::rowCountAttribute);
        if (!rowCount) return MarkdownTableRecognition{.kind = Kind::readFailed};
        const auto columnCount = count(Page::columnCountAttribute);
        if (!columnCount) return MarkdownTableRecognition{.kind = Kind::readFailed};
        if (!*rowCount || !*columnCount) return MarkdownTableRecognition{.kind = Kind::unreadable};
        size = {.rows = **rowCount, .columns = **columnCount};
        if (!tableSizeWithinLimits(size.rows, size.columns)) return MarkdownTableRecognition{.kind = Kind::unreadable};
        return std::nullopt;
    }

    // The table's rows, columns and header group, in that order and of the claimed counts.
    static std::optional<MarkdownTableRecognition> tableParts(const Element& table, const TableSize& size,
                                                              const Reader& reader, int64_t& visitedNodeCount,
                                                              TableParts& parts) {
        using Kind = MarkdownTableRecognition::Kind;
        using ChildrenKind = typename BoundedChildrenRecognition::Kind;
        using RoleKind = SemanticStringRead::Kind;
        const MarkdownTableRecognition readFailed{.kind = Kind::readFailed};
        const MarkdownTableRecognition unreadable{.kind = Kind::unreadable};

        const auto tableChildren = boundedChildrenRecognition(table, reader);
        if (tableChildren.kind == ChildrenKind::unreadable) return readFailed;
        if (tableChildren.kind == ChildrenKind::tooManyChildren ||
            static_cast<int64_t>(tableChildren.children.size()) != size.rows + size.columns + 1) {
            return unreadable;
        }
        for (size_t index = 0; index < tableChildren.children.size(); ++index) {
            const auto& child = tableChildren.children[index];
            if (!visit(visitedNodeCount)) return readFailed;
            const auto role = semanticRole(child, reader);
            if (role.kind == RoleKind::failure) return readFailed;
            if (role.kind == RoleKind::noValue) return unreadable;
            const bool isLast = index + 1 == tableChildren.children.size();
            if (role.value == Page::row && parts.columns.empty() && !parts.headerGroup) {
                parts.rows.push_back(child);
            } else if (role.value == Page::column && !parts.rows.empty() && !parts.headerGroup) {
                parts.columns.push_back(child);
            } else if (role.value == Page::group && !parts.rows.empty() && !parts.columns.empty() &&
                       !parts.headerGroup && isLast) {
                parts.headerGroup = child;
            } else {
                return unreadable;
            }
        }
        if (!parts.headerGroup || static_cast<int64_t>(parts.rows.size()) != size.rows ||
            static_cast<int64_t>(parts.columns.size()) != size.columns) {
            return unreadable;
        }
        return std::nullopt;
    }

    // Each row's cells, every one a cell at its row and column index, and the row's line: its
    // cells' inline texts joined by " | ".
    static std::optional<MarkdownTableRecognition> tableLines(const TableParts& parts, const TableSize& size,
                                                              const Reader& reader, int64_t& visitedNodeCount,
                                                              std::vector<std::vector<Element>>& rowCells,
                                                              std::vector<std::string>& lines) {
        using Kind = MarkdownTableRecognition::Kind;
        using ChildrenKind = typename BoundedChildrenRecognition::Kind;
        using RoleKind = SemanticStringRead::Kind;
        const MarkdownTableRecognition readFailed{.kind = Kind::readFailed};
        const MarkdownTableRecognition unreadable{.kind = Kind::unreadable};

        for (int64_t r = 1; r <= size.rows; ++r) {
            const auto cells = boundedChildrenRecognition(parts.rows[static_cast<size_t>(r - 1)], reader);
            if (cells.kind == ChildrenKind::unreadable) return readFailed;
            if (cells.kind == ChildrenKind::tooManyChildren ||
                static_cast<int64_t>(cells.children.size()) != size.columns) {
                return unreadable;
            }
            std::string line;
            for (int64_t c = 1; c <= size.columns; ++c) {
                const auto& cell = cells.children[static_cast<size_t>(c - 1)];
                if (!visit(visitedNodeCount)) return readFailed;
                const auto role = semanticRole(cell, reader);
                if (role.kind == RoleKind::failure) return readFailed;
                if (role.kind == RoleKind::noValue || role.value != Page::cell) return unreadable;
                for (const auto& [attribute, expected] :
                     {std::pair{Page::rowIndexAttribute, r}, std::pair{Page::columnIndexAttribute, c}}) {
                    const auto index = reader.intAttributeResult(attribute, cell, readTimeout);
                    if (index.template is<AXIntReadResult::Failure>()) return readFailed;
                    if (index.availableValue() != std::optional<int64_t>(expected)) return unreadable;
                }
                const auto text = inlineText(cell, reader, 3, visitedNodeCount, std::string(Page::cell), true,
                                             std::vector<std::string>{});
                if (!text) return budgetSpentOrCancelled(visitedNodeCount) ? readFailed : unreadable;
                if (c > 1) line += " | ";
                line += text::trimmingWhiteSpaceAndNewlines(*text);
            }
            rowCells.push_back(cells.children);
            lines.push_back(std::move(line));
        }
        return std::nullopt;
    }

    // Whether a sibling after the table is not proven chrome without text; absent when the read
    // is cancelled.
    static std::optional<bool> unreadableSiblingAfter(const std::vector<Element>& groupChildren,
                                                      const Reader& reader) {
        bool hasUnreadableSibling = false;
        int64_t siblingVisitCount = 0;
        for (size_t index = 1; index < groupChildren.size(); ++index) {
            if (cancelled()) return std::nullopt;
            switch (nonTextualTableChrome(groupChildren[index], reader, 0, siblingVisitCount)) {
                case StructuralRecognition::proven: break;
                case StructuralRecognition::unproven: hasUnreadableSibling = true; break;
                case StructuralRecognition::failed:
                    if (cancelled()) return std::nullopt;
                    hasUnreadableSibling = true;
                    break;
            }
        }
        return hasUnreadableSibling;
    }

    static StructuralRecognition tableReferenceMetadata(const std::vector<Element>& columns,
                                                        const Element& headerReferenceGroup,
                                                        const std::vector<std::vector<Element>>& rowCells,
                                                        const Reader& reader, int64_t& visitedNodeCount) {
        using ChildrenKind = typename BoundedChildrenRecognition::Kind;
        // Every reference must name the very cell: a column lists the cells of its column, row by
        // row, and the header group the cells of the first row.
        const auto references = [&](const Element& holder, const std::vector<const Element*>& expected) {
            const auto children = boundedChildrenRecognition(holder, reader);
            if (children.kind == ChildrenKind::unreadable) return StructuralRecognition::failed;
            if (children.kind == ChildrenKind::tooManyChildren || children.children.size() != expected.size()) {
                return StructuralRecognition::unproven;
            }
            for (size_t index = 0; index < expected.size(); ++index) {
                if (!visit(visitedNodeCount)) return StructuralRecognition::failed;
                if (!reader.elementsEqual(children.children[index], *expected[index])) {
                    return StructuralRecognition::unproven;
                }
            }
            return StructuralRecognition::proven;
        };
        for (size_t column = 0; column < columns.size(); ++column) {
            std::vector<const Element*> cells;
            for (const auto& row : rowCells) cells.push_back(&row[column]);
            const auto recognition = references(columns[column], cells);
            if (recognition != StructuralRecognition::proven) return recognition;
        }
        std::vector<const Element*> headerCells;
        if (!rowCells.empty()) {
            for (const auto& cell : rowCells.front()) headerCells.push_back(&cell);
        }
        return references(headerReferenceGroup, headerCells);
    }

    static StructuralRecognition nonTextualTableChrome(const Element& element, const Reader& reader, int depth,
                                                       int64_t& siblingVisitCount) {
        using ChildrenKind = typename BoundedChildrenRecognition::Kind;
        if (depth > maxTableSiblingDepth) return StructuralRecognition::unproven;
        if (cancelled() || siblingVisitCount > tableSiblingVisitBudget - 1) return StructuralRecognition::failed;
        ++siblingVisitCount;
        const auto role = semanticRole(element, reader);
        if (role.kind == SemanticStringRead::Kind::failure) return StructuralRecognition::failed;
        if (role.kind == SemanticStringRead::Kind::noValue) return StructuralRecognition::unproven;
        if (role.value == Page::group) {
            const auto children = boundedChildrenRecognition(element, reader);
            if (children.kind == ChildrenKind::unreadable) return StructuralRecognition::failed;
            if (children.kind == ChildrenKind::tooManyChildren) return StructuralRecognition::unproven;
            for (const auto& child : children.children) {
                const auto recognition = nonTextualTableChrome(child, reader, depth + 1, siblingVisitCount);
                if (recognition != StructuralRecognition::proven) return recognition;
            }
            return StructuralRecognition::proven;
        }
        if (Page::isOneOf(role.value, Page::tableChromeRoles)) return StructuralRecognition::proven;
        return StructuralRecognition::unproven;
    }
};

}  // namespace corvaline
