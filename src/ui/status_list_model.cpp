#include "ui/status_list_model.h"

namespace bq {

StatusListModel::StatusListModel(QObject* parent)
    : QAbstractTableModel(parent), statusCaption_(QStringLiteral("Status of source file")) {}

void StatusListModel::Clear() {
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  endResetModel();
}

void StatusListModel::Append(StatusRows rows) {
  if (rows.empty())
    return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  if (rows_.empty()) {
    rows_ = std::move(rows);
  } else {
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
  }
  endInsertRows();
}

void StatusListModel::Replace(StatusRows rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void StatusListModel::SetStatusCaption(const QString& caption) {
  statusCaption_ = caption;
  emit headerDataChanged(Qt::Horizontal, 1, 1);
}

int StatusListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StatusListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant StatusListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
    return {};
  const StatusRow& row = rows_[static_cast<size_t>(index.row())];
  if (role == Qt::TextAlignmentRole) {
    static const int kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    return QVariant(kAlign[index.column()] | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole)
    return {};
  switch (index.column()) {
    case 0:
      return QString::fromLocal8Bit(row.Caption.data(), static_cast<qsizetype>(row.Caption.size()));
    case 1: {
      if (row.IsHeader())
        return {};
      const std::string_view word = StatusWordText(row.Status);
      return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
    }
    case 2:
      return row.IsHeader() ? QVariant() : QVariant(QString::number(row.Size));
  }
  return {};
}

QVariant StatusListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal)
    return {};
  if (role == Qt::TextAlignmentRole) {
    static const int kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    return section >= 0 && section < 3 ? QVariant(kAlign[section] | Qt::AlignVCenter) : QVariant();
  }
  if (role != Qt::DisplayRole)
    return {};
  switch (section) {
    case 0:
      return QStringLiteral("Filename");
    case 1:
      return statusCaption_;
    case 2:
      return QStringLiteral("Size needed");
  }
  return {};
}

}  // namespace bq
