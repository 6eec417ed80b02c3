#pragma once
#include <QString>
#include <QStringList>

// The mode of a job; equal to the main window's page index.
enum JobMode : int {
    JobModeFormat = 0,
    JobModeFormatAlt = 1,
    JobModeCompress = 2,
    JobModeSize = 3,
    JobModeBeautify = 4,
    JobModeWatermark = 5,
};

// Every value the main window hands to one job, in its fixed order.
struct ImageJobParameters
{
    int mode = 0;
    QString outputRoot;
    QString customRoot;
    bool useCustomRoot = false;
    QString sourcePath;
    QString targetSuffix;
    QString sizeName;
    QString rotateAngle;
    QString sizeMode;
    QString proportion;
    bool keepRatio = false;
    QString widthText;
    QString heightText;
    double aspectRatio = 0.0;
    QString beautifyName;
    QString brightness;
    QString contrast;
    QString moonlight;
    QString exposure;
    QString oilPaint;
    QString noise;
    QString colorMode;
    int watermarkKind = 0;
    QString picturePath;
    QString textName;
    QString textStyle;
    QString textColor;
    QString fontPath;
    QString fontSize;
    QString textOpacity;
    QString text;
    QString gravity;
    QString marginV;
    QString marginH;
    QString imageName;
    QString imageScale;
    QString imageOpacity;
    int compressLevel = 0;
    QStringList paths;
    bool single = false;
    int width = 0;
    int height = 0;
};
