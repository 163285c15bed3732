// SPDX-License-Identifier: MIT
#include "rules/media_table.h"

#include <algorithm>

namespace rules {

namespace {

// Looks up rows of the constant tables by comparing one text column exactly, case included, so
// "qq" is a key but no label. The pointers returned point into the tables themselves and need no
// freeing.
bool same(QStringView text, std::u16string_view cell)
{
    return text == QStringView(cell.data(), qsizetype(cell.size()));
}

template <typename Row, std::size_t N, typename Cell>
const Row* find(const std::array<Row, N>& table, Cell cell, QStringView text)
{
    const auto found = std::find_if(table.begin(), table.end(), [&](const Row& row) { return same(text, row.*cell); });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

const Library* libraryByLabel(QStringView label)
{
    return find(kLibraries, &Library::label, label);
}

const Library* libraryByKey(QStringView key)
{
    return find(kLibraries, &Library::key, key);
}

const Format* formatByLabel(QStringView label)
{
    return find(kFormats, &Format::label, label);
}

const ContainerRow& containerRow(Container container)
{
    // The result is dereferenced without a check against end(), so a new Container value needs its
    // row in kContainers first.
    return *std::find_if(kContainers.begin(), kContainers.end(),
                         [container](const ContainerRow& row) { return row.container == container; });
}

}  // namespace rules
