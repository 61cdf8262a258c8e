#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <vector>

#include "core/status_row.h"

namespace bq {

// The rows ListView1 shows: a copy of the run state's status list, filled in batches.
// Columns "Filename" (left), the method's caption (centred) and "Size needed" (right).
// Read-only and unsorted; a header row shows only its caption. Names are shown from
// their bytes lossily, never written back. UI thread only.
//
// A run sends rows in batches of about a hundred, and a view lays out its whole list
// after each insertion: shown one by one, a list of a million rows would cost time
// quadratic in its length. So batches are held back while the list is long and shown
// together: when the held rows reach twice the shown ones, when one second has passed,
// or when no batch came for a moment (the run ended). A short list shows each batch
// at once. The shown rows are always the first rows of the run state's list. Batches
// are kept as they came, never moved row by row: a million rows moved at every growth
// cost more than the view itself.
class StatusListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit StatusListModel(QObject* parent = nullptr);

  void Clear();
  void Append(StatusRows rows);
  void Replace(StatusRows rows);
  // Shows every row held back.
  void Flush();
  // Shown row `row`, which must be below Count().
  const StatusRow& Row(size_t row) const;
  size_t Count() const { return count_; }
  // A copy of the shown rows, for tests.
  StatusRows Rows() const;

  // Column 1's caption: "Status of source file" or "File status".
  void SetStatusCaption(const QString& caption);
  QString StatusCaption() const { return statusCaption_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void Show(std::vector<StatusRows> chunks, size_t count);

  std::vector<StatusRows> chunks_;
  std::vector<size_t> chunkStarts_;  // index of each chunk's first row
  size_t count_ = 0;
  std::vector<StatusRows> pending_;
  size_t pendingCount_ = 0;
  QElapsedTimer pendingSince_;
  QTimer idleFlush_;
  QString statusCaption_;
};

}  // namespace bq
