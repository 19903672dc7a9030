#include "ExecutableFiles.h"

#include <QFileInfo>
#include <QFileSystemModel>

void ExecutableFilesProxy::SetExecutablesOnly(bool on) {
    if (on == executablesOnly_) return;
    executablesOnly_ = on;
    invalidateFilter();
}

bool ExecutableFilesProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (!executablesOnly_) return true;
    const QString path =
        sourceModel()->index(sourceRow, 0, sourceParent).data(QFileSystemModel::FilePathRole).toString();
    // A folder passes so the user can walk to the program; a link counts as what it points to.
    const QFileInfo info(path);
    return info.isDir() || info.isExecutable();
}

void ExecutableFilesProxy::sort(int column, Qt::SortOrder order) {
    if (sourceModel()) sourceModel()->sort(column, order);
}
