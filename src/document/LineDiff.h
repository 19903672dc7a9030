#pragma once

#include <QtGlobal>

#include <optional>
#include <span>
#include <utility>
#include <vector>

// Lines of an old and a new text that a diff keeps: (old line, new line), both ascending.
using KeptLines = std::vector<std::pair<qint64, qint64>>;

// The longest run of lines common to before and after in order (a shortest edit script, Myers'
// O(ND) algorithm), lines given by their hashes. nullopt when it takes more than maxEdits lines
// inserted and deleted. Costs O((N + M) * D) time and O(D * D) memory for D edits, so maxEdits
// bounds both.
std::optional<KeptLines> CommonLines(std::span<const quint64> before, std::span<const quint64> after, qint64 maxEdits);
