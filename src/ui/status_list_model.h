#pragma once

#include <QAbstractTableModel>
#include <QString>

#include "engine/status_row.h"

namespace bq {

// The rows ListView1 shows: a copy of the run state's status list, filled in batches.
// Columns "Filename" (left), the method's caption (centred) and "Size needed" (right).
// Read-only and unsorted; a header row shows only its caption. Names are shown from
// their bytes lossily, never written back. UI thread only.
class StatusListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit StatusListModel(QObject* parent = nullptr);

  void Clear();
  void Append(StatusRows rows);
  void Replace(StatusRows rows);
  const StatusRows& Rows() const { return rows_; }

  // Column 1's caption: "Status of source file" or "File status".
  void SetStatusCaption(const QString& caption);
  QString StatusCaption() const { return statusCaption_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  StatusRows rows_;
  QString statusCaption_;
};

}  // namespace bq
