#pragma once

#include <QSortFilterProxyModel>

// Sits between the file dialog's file system model and its views to offer programs the way the
// original's "*.exe" entry did: Linux programs have no extension, only the execute permission.
// While on, only folders and the files the user may execute pass; while off, every row passes.
// Each row's path is read from QFileSystemModel::FilePathRole, so any model that offers that
// role can stand below (tests use a plain item model).
class ExecutableFilesProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Switches the filter; the views are filtered again only when it changes.
    void SetExecutablesOnly(bool on);
    bool ExecutablesOnly() const { return executablesOnly_; }

    // Sorts the model below and keeps its order, so folders stay first as the file system model
    // puts them; a proxy's own sort would mix them in with the files by name.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    // One stat of the row's path while on; nothing while off.
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool executablesOnly_ = false;
};
