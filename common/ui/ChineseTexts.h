#pragma once

// Qt's own texts in Chinese for a program with windows, whatever the machine's locale: the
// standard buttons of message boxes ("确定", "是", "否"), the file dialog, the calendar's month
// and day names, the shortcuts' key names. Call it once, after the application object exists.
// Debian's qt6-translations-l10n provides the catalogue; returns false when it is not installed
// (Qt's texts then stay English).
bool UseChineseTexts();
