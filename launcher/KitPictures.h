// The launcher's pictures of the five programs, drawn in code.
#pragma once

#include <QPixmap>
#include <cstdint>

constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 180;

// The picture of a program identifier (1 to 5); an empty pixmap for any other.
QPixmap ProgramPixmap(int32_t id);
