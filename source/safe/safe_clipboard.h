// Secrets on the clipboard: what the program copies out of a store is
// cleared again after a delay (setting ClipboardClearSeconds) if the
// clipboard still holds it, and at exit. Also the fields text that "Alle
// Felder kopieren" builds and "Alle Felder einfügen" reads.
#pragma once

#include <string>

// Puts text (Windows-1252) on the system clipboard and arms its clearing
// after ClipboardClearSeconds; a later secret replaces it and starts the
// delay again. With the delay 0 nothing is armed and the program never
// clears what it put there. False when the clipboard could not be set
// (an earlier secret stays armed).
bool SAFE_ClipboardPutSecret(const char* text);

// While on, every copy or cut out of a text field (the edit menu, the
// keyboard) is treated as a secret too. The record view turns it on for
// the time a store is shown, and off again when it closes.
void SAFE_ClipboardGuardFields(bool on);

// Clears the clipboard now if it still holds exactly the last secret put
// there (text the user copied meanwhile is left alone), then forgets the
// secret and stops the delay; called when the delay has passed and at exit.
void SAFE_ClipboardClearNow();

// The fields text of "Alle Felder kopieren": a newline, a double quote, the
// ten field texts joined by the three characters "," (quote, comma,
// quote) and a closing double quote. A null field counts as empty.
std::string SAFE_FieldsTextBuild(const char* const fields[10]);

// Reads a fields text back: accepted when its first or second character is
// a double quote; each value ends at the next quote-comma-quote, the last
// at the text's last character (which is dropped); at most ten values.
// Returns the number of values read (0 = not a fields text); the rest of
// fields is left empty. Nothing can be escaped: a field that contained the
// quote-comma-quote comes back split there (see the definition).
int SAFE_FieldsTextParse(const std::string& text, std::string fields[10]);
