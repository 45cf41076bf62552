// The folder-statistics frame the viewer shows for a folder or a shell item.
// The statistics themselves come later; for now it names the folder and
// carries the buttons and hooks the viewer frame wires.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;

class TframeFolderStats : public QWidget
{
    Q_OBJECT
public:
    explicit TframeFolderStats(QWidget *parent = nullptr);

    QString FolderToScan() const { return FFolderToScan; }
    // A new folder shows its header; "::{" items show their display name.
    // No scan starts by itself.
    void SetFolderToScan(const QString &Folder);
    void ApplyTextScale(int32_t OldPercent, int32_t NewPercent);
    void RefreshStatsSkin();

    QLabel *lblFolderHeader;
    QLabel *lblNotice;
    QPushButton *btnDetach;
    QPushButton *btnClose;

private:
    QString FFolderToScan;
};
