// The line rules of the language texts (english.txt, the language files of
// the archive and the translator's override file), applied in place to a
// decoded, NUL-terminated UTF-16 text.
#pragma once

// The first line of text: text itself, or null when the text is empty.
wchar_t* FirstLanguageLine(wchar_t* text);

// Ends the line that begins at line, before its first CR, LF or NUL, by
// overwriting that CR or LF with NUL, and skips every CR and LF that follows.
// Returns where the next line begins, or null when the text ends there. So
// empty lines inside a text vanish; only a text that begins with a line
// break has an empty line, its first.
wchar_t* SplitLanguageLine(wchar_t* line);

// Unescapes one NUL-terminated line in place: a backslash followed by 'n'
// gives LF, followed by 'r' CR, followed by any other character that
// character; a backslash at the end of the line is dropped; "||" gives one
// NUL. Returns the position of the NUL written after the result, so the
// result's length counts its embedded NULs.
wchar_t* UnescapeLanguageLine(wchar_t* line);
