#pragma once
#include <QString>

class ConverterFiles;

// Expected file sizes after compression, as the compression page's file table shows them.

// Quality text of the compression job and of the estimate thread: 50 - level * 0.49,
// one decimal ("50.0" at level 0, which is no compression at all).
QString estimateQualityText(int level);

// Quality text of the first sample taken when a file is added: 70.69... - level * 0.69...,
// one decimal (level 1 gives "70.0", 100 gives "1.0").
QString sampleQualityText(int level);

// One "-quality" run of the converter from in to out (a file whose name this program
// chose, in place when in is out), through files; failures only reach the debug stream.
void compressDraw(ConverterFiles &files, const QString &in, const QString &out, const QString &quality);

// The source (its first image) as a JPEG at the converter's default quality into out, a
// file whose name this program chose; Qt re-encodes it when the converter cannot.
void convertToJpeg(ConverterFiles &files, const QString &source, const QString &out);

// The size text of the file converted to JPEG and compressed at the level, made in a
// private work folder of its own; "0" at level 0; empty when no sample could be made
// (also for a picture too large to decode).
QString sampleCompressedSize(const QString &path, int level);

// Compares a file's present size text with its expected size text. Answers the present
// size re-formatted ("%1 %2", one blank before the unit) when the expected size is larger,
// "no" when the expected size is to be shown as it is, and an empty text for a failed
// estimate ("1" or "2"), which shows no size.
QString expectedSizeText(const QString &present, const QString &expected);
