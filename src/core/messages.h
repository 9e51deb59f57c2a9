#pragma once
// The message routine over ERRMSG.VTO and the small boxes every part of the engine uses.
#include <cstdint>
#include <string>
#include <vector>

namespace valto {

struct RunServices;

inline constexpr const char* kMessageFileName = "ERRMSG.VTO";
inline constexpr size_t kMessageRecordSize = 192;
inline constexpr size_t kMessageTextOffset = 40;
inline constexpr size_t kMessageTextSize = 152;

struct MessageRecord {
    int32_t code = 0;
    std::string text;
};

// One 192-byte record: code at 0 (little-endian), text at 40, zero-terminated.
std::string encodeMessageRecord(const MessageRecord& record);
// The records of a message file image; a short last record is dropped.
std::vector<MessageRecord> decodeMessageFile(const std::string& image);

// The text the routine shows for (code, found, expected, text) when the file holds recordText
// for the code (nullptr when the code has no record).
std::string formatMessage(int code, int found, int expected, const std::string& text,
                          const std::string* recordText);

// The message routine: returns only for the warning pairs (50, 50), (11, 50) and (12, 50),
// which go to the run log; every other call ends the operation (exit code 0).
void report(RunServices& s, int code, int found, int expected, const std::string& text);

// Error box "VALTO Error Message:" and the end of the program with exit code 0.
[[noreturn]] void errorAndEnd(const std::string& text);

// Warning box with OK and Cancel; Cancel ends the program with exit code 0.
void warnOrCancel(RunServices& s, const std::string& text);

// "%s from %lg to %lg" in a warning box that returns.
void valueChanged(RunServices& s, const std::string& what, double oldValue, double newValue);

// "Input data are missing at Item #%3d %s of %s." (or without the item text); exit code 0.
[[noreturn]] void missingInput(int item, const std::string& itemText, const std::string& file);

// A box that only informs ("VALTO Message:") and returns.
void notice(RunServices& s, const std::string& text);

}  // namespace valto
