#pragma once

#include "model/codablecolor.h"
#include "projectbinding.h"
#include "state/elementbinding.h"

#include <QColor>

// Bindings of one field of a project record (an item, overlay image or text overlay), made
// from the editor state's binding of that record. A write stores the whole changed record,
// which marks the document dirty.
namespace RecordBinding {

template <typename Element, typename T>
Binding<T> field(const ElementBinding<Element> &record, T Element::*member) {
  return {[record, member] { return record.get().*member; },
          [record, member](const T &value) {
            Element changed = record.get();
            changed.*member = value;
            record.set(changed);
          }};
}

// A colour field, shown and chosen as a colour.
template <typename Element>
Binding<QColor> color(const ElementBinding<Element> &record, CodableColor Element::*member) {
  return {[record, member] { return (record.get().*member).color(); },
          [record, member](const QColor &value) {
            Element changed = record.get();
            changed.*member = CodableColor::fromColor(value);
            record.set(changed);
          }};
}

} // namespace RecordBinding
