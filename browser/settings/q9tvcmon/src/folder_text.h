// Texts of the form-selection dialog: folders joined with names, the
// folder handed to the folder browser, the folder check of OK, the sort
// comparison and the formatting of the library's texts.
#pragma once

#include <string>

// The folder and the name with one backslash between them (none when the
// folder is empty or already ends in a backslash of its own).
std::string joinFolder(const std::string& folder, const std::string& name);
// The folder text the browser opens on: its first line without blanks and
// tabs around it and without one trailing backslash (kept for "\\", a drive
// root "C:\" and a text ending in two backslashes).
std::string folderForBrowser(const std::string& text);
// Whether the folder text is free of # " * , / ; < > ? and of a vertical bar
// that is no trail byte.
bool folderTextAllowed(const std::string& text);
// Compares character by character, a double-byte character as one, ASCII
// letters without regard to case: <0, 0 or >0.
int compareWithoutCase(const std::string& a, const std::string& b);
// The format (one %s per argument) with its arguments put in.
std::string formatText(const char* format, const std::string& first, const std::string& second = {});
