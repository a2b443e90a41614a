#pragma once

#include <QIcon>

// The pictures of the main window's tool bar (32 × 32), drawn by the program itself.
enum class MainImage { Tariff, Journal, Reports, Settings, Exit };

QIcon MainImg(MainImage image);
