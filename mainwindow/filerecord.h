#pragma once
#include <QString>

class QPushButton;

// One listed file, in the order of adding; path is its identity (compared exactly).
struct FileRecord
{
    QString path;
    QString name;
    QString dimensions;
    QString sizeText;
    QString expectedSize;
};

// One row of the file table: its two buttons, the row it was added at, and the file.
struct FileRowEntry
{
    QPushButton *exportButton = nullptr;
    QPushButton *deleteButton = nullptr;
    int row = 0;
    QString path;
};

// One font of the text watermark's font list.
struct FontEntry
{
    QString displayName;
    QString fileName;
    QString path;
};
