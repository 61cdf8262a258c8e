/*
 * Feeds a table view from batches of status rows that are held back while the list is long. Append
 * puts a batch in pending_, and Flush, called at once or by the idle timer, hands the held batches
 * to Show, which moves them into chunks_ under one insertion. chunks_, chunkStarts_ and count_
 * change together, because Row searches the starts to find a row and data reads through Row. Clear
 * and Replace drop what is held before they reset the model.
 */
#include "ui/status_list_model.h"

#include <algorithm>

namespace bq {
namespace {
// Below this many shown rows a layout is cheap enough to follow every batch.
constexpr size_t kShortList = 5000;
constexpr int kIdleMs = 50;
constexpr qint64 kMostLagMs = 1000;
}  // namespace

StatusListModel::StatusListModel(QObject* parent)
    : QAbstractTableModel(parent), statusCaption_(QStringLiteral("Status of source file")) {
  idleFlush_.setSingleShot(true);
  idleFlush_.setInterval(kIdleMs);
  connect(&idleFlush_, &QTimer::timeout, this, &StatusListModel::Flush);
}

void StatusListModel::Clear() {
  idleFlush_.stop();
  pending_.clear();
  pendingCount_ = 0;
  beginResetModel();
  chunks_.clear();
  // Clearing a vector keeps its capacity; this asks for the memory of a long list back.
  chunks_.shrink_to_fit();
  chunkStarts_.clear();
  chunkStarts_.shrink_to_fit();
  count_ = 0;
  endResetModel();
}

void StatusListModel::Append(StatusRows rows) {
  if (rows.empty())
    return;
  // The clock starts with the oldest held batch and later ones leave it running, so a steady
  // stream still shows about once a second.
  if (pending_.empty())
    pendingSince_.start();
  pendingCount_ += rows.size();
  pending_.push_back(std::move(rows));
  // With 6000 rows shown, batches wait until 12000 are held and then show as 18000, so each flush
  // by size at least triples the list. The elapsed time is looked at only when a batch arrives;
  // the idle timer covers the case where none does.
  if (count_ < kShortList || pendingCount_ >= 2 * count_ || pendingSince_.elapsed() >= kMostLagMs) {
    Flush();
  } else {
    // Starting a running timer restarts it: the flush comes 50 ms after the last held batch.
    idleFlush_.start();
  }
}

void StatusListModel::Flush() {
  idleFlush_.stop();
  if (pending_.empty())
    return;
  // The held state is emptied before Show, whose signals run view code, so a Flush reached from
  // there finds nothing to show twice.
  std::vector<StatusRows> chunks = std::move(pending_);
  const size_t count = pendingCount_;
  pending_ = {};
  pendingCount_ = 0;
  Show(std::move(chunks), count);
}

void StatusListModel::Show(std::vector<StatusRows> chunks, size_t count) {
  // Qt takes the last row inclusively: 12000 rows after 6000 are announced as 6000 to 17999.
  // `count` must be above zero, which Append ensures by dropping empty batches.
  const int first = static_cast<int>(count_);
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
  for (StatusRows& chunk : chunks) {
    chunkStarts_.push_back(count_);
    count_ += chunk.size();
    chunks_.push_back(std::move(chunk));
  }
  endInsertRows();
}

void StatusListModel::Replace(StatusRows rows) {
  idleFlush_.stop();
  pending_.clear();
  pendingCount_ = 0;
  beginResetModel();
  chunks_.clear();
  chunkStarts_.clear();
  count_ = rows.size();
  if (!rows.empty()) {
    chunkStarts_.push_back(0);
    chunks_.push_back(std::move(rows));
  }
  endResetModel();
}

// With batches of 100, 80 and 120 rows the starts are 0, 100 and 180: row 179 is entry 79 of the
// second batch, row 180 the first entry of the third.
const StatusRow& StatusListModel::Row(size_t row) const {
  // The chunk that holds `row` is the last one starting at or before it.
  const auto after = std::upper_bound(chunkStarts_.begin(), chunkStarts_.end(), row);
  const size_t chunk = static_cast<size_t>(after - chunkStarts_.begin()) - 1;
  return chunks_[chunk][row - chunkStarts_[chunk]];
}

StatusRows StatusListModel::Rows() const {
  StatusRows rows;
  rows.reserve(count_);
  for (const StatusRows& chunk : chunks_)
    rows.insert(rows.end(), chunk.begin(), chunk.end());
  return rows;
}

void StatusListModel::SetStatusCaption(const QString& caption) {
  statusCaption_ = caption;
  emit headerDataChanged(Qt::Horizontal, 1, 1);
}

// A valid parent is a cell, and cells of a table have no children.
int StatusListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(count_);
}

int StatusListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant StatusListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= count_)
    return {};
  const StatusRow& row = Row(static_cast<size_t>(index.row()));
  if (role == Qt::TextAlignmentRole) {
    static const int kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    return QVariant(kAlign[index.column()] | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole)
    return {};
  switch (index.column()) {
    case 0: {
      const std::string& caption = row.ShownCaption();
      return QString::fromLocal8Bit(caption.data(), static_cast<qsizetype>(caption.size()));
    }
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
