/*
 * Builds and shows the engine's messages. report reads the whole ERRMSG.VTO from the program
 * folder on every call, decodes its 192-byte records and takes the first record whose code
 * matches. formatMessage then builds the text, and report logs it or stops with it. The box
 * helpers go through the front end, and the ending ones go through stopWith.
 */
#include "core/messages.h"

#include <cstring>

#include "core/folders.h"
#include "core/format.h"
#include "core/run_services.h"
#include "core/stop.h"

namespace valto {

std::string encodeMessageRecord(const MessageRecord& record) {
    std::string out(kMessageRecordSize, '\0');
    const uint32_t code = static_cast<uint32_t>(record.code);
    // The code is written byte by byte, low byte first, so the file does not depend on the host's
    // byte order; a negative code keeps its two's-complement bits.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    // At most 151 bytes are copied, so at least one zero byte from the constructor always ends the
    // text.
    const size_t n = std::min(record.text.size(), kMessageTextSize - 1);
    std::memcpy(&out[kMessageTextOffset], record.text.data(), n);
    return out;
}

std::vector<MessageRecord> decodeMessageFile(const std::string& image) {
    std::vector<MessageRecord> records;
    for (size_t pos = 0; pos + kMessageRecordSize <= image.size(); pos += kMessageRecordSize) {
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i)
            code |= static_cast<uint32_t>(static_cast<unsigned char>(image[pos + i])) << (8 * i);
        const char* text = image.data() + pos + kMessageTextOffset;
        // strnlen keeps a record whose text has no zero byte within its 152 bytes from being read
        // past its end.
        records.push_back({static_cast<int32_t>(code), std::string(text, strnlen(text, kMessageTextSize))});
    }
    return records;
}

std::string formatMessage(int code, int found, int expected, const std::string& text,
                          const std::string* recordText) {
    // Also the fallback when no branch below fits, for example code 0 with expected 5, or code 7
    // with expected -1.
    std::string message = format("Unknown Error %d -- %d -- %s", code, found, text.c_str());
    if (!recordText) return message;
    const char* t = recordText->c_str();
    // For example, code -30000 with text "X.DAT", expected 5 and found 3 gives "<record> X.DAT --
    // Expected = 5 -- Found = 3".
    if (code < -25000)
        return format("%s %s -- Expected = %d -- Found = %d", t, text.c_str(), expected, found);
    if (code > 0 && expected > 0) return format("%s %d", t, expected);
    if (code >= 0 && expected == 0) return format("%s", t);
    if (code < 0) return format("%s %s", t, text.c_str());
    return message;
}

void report(RunServices& s, int code, int found, int expected, const std::string& text) {
    File f = openOrStop(s.folders.program, kMessageFileName, "rb");
    std::string image;
    readWholeFile(f.path(), image);
    f.close();
    std::string recordText;
    bool haveRecord = false;
    for (const MessageRecord& r : decodeMessageFile(image)) {
        if (r.code == code) {
            recordText = r.text;
            haveRecord = true;
            break;
        }
    }
    const std::string message =
        formatMessage(code, found, expected, text, haveRecord ? &recordText : nullptr);
    // Only these three pairs continue the run; the log is flushed so the warning is on disk before
    // work resumes.
    if (found == 50 && (code == 50 || code == 11 || code == 12)) {
        s.log.warning(message);
        s.log.flush();
        return;
    }
    stopWith(message, 0);
}

void errorAndEnd(const std::string& text) { stopWith(text, 0); }

void warnOrCancel(RunServices& s, const std::string& text) {
    if (!s.ui().warnOrCancel(kWarningCaption, text))
        throw Stop{kWarningCaption, text, 0, Icon::Warning};
}

void valueChanged(RunServices& s, const std::string& what, double oldValue, double newValue) {
    s.ui().notice(kValueChangedCaption,
                  format("%s from %lg to %lg", what.c_str(), oldValue, newValue));
}

void missingInput(int item, const std::string& itemText, const std::string& file) {
    const std::string text =
        itemText.empty()
            ? format("Input data are missing at Item #%3d of %s.", item, file.c_str())
            : format("Input data are missing at Item #%3d %s of %s.", item, itemText.c_str(),
                     file.c_str());
    stopWith(text, 0, Icon::Error, kErrorCaptionPlain);
}

void notice(RunServices& s, const std::string& text) { s.ui().notice(kNoticeCaption, text); }

}  // namespace valto
