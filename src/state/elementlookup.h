#pragma once

#include <QUuid>

#include <algorithm>
#include <optional>

// Finding and removing the records of one project list by identifier: the first match in list
// order is the one found, and removing drops every match and keeps the order of the rest.
namespace ElementLookup {

template <typename List> qsizetype indexOf(const List &list, const QUuid &id) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto &e) { return e.id == id; });
  return it == list.end() ? -1 : qsizetype(it - list.begin());
}

template <typename List>
auto find(const List &list, const std::optional<QUuid> &id)
    -> std::optional<typename List::value_type> {
  if (!id)
    return std::nullopt;
  const auto index = indexOf(list, *id);
  if (index < 0)
    return std::nullopt;
  return list[index];
}

template <typename List> void removeAll(List &list, const QUuid &id) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto &e) { return e.id == id; }),
             list.end());
}

} // namespace ElementLookup
