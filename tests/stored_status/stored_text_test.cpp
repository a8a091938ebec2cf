// Names that UTF-8 cannot carry come back from the stored document code unit for code unit,
// also after the document has been written as JSON text and read back; valid text is stored as
// plain UTF-8 with nothing added.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include <json/json.h>

#include "malware_monitor/malware_status.h"
#include "malware_monitor/status_document.h"
#include "malware_monitor/stored_status.h"
#include "malware_monitor/testing/threat_builders.h"
#include "sdk/value_json.h"

namespace {

// One parameter case: a label, the UTF-16 code units put into both names, and whether those units
// form well-formed UTF-16.
struct TextCase
{
    const char* what;
    std::wstring text;
    // Chooses what the stored element must look like: for valid text only the plain "object" and
    // "threatname" members, otherwise also the exact UTF-16 members.
    bool valid;
};

// Builds the string from the listed code units one by one, so lone or misordered surrogates end up
// in it exactly as written.
std::wstring Units(std::initializer_list<wchar_t> units)
{
    return std::wstring(units);
}

class StoredTextRoundTrip : public ::testing::TestWithParam<TextCase>
{
};

// Writes the document as JSON text with the default jsoncpp writer and parses it back, so the test
// sees only what survives text. A parse failure is recorded as a non-fatal failure with the
// reader's errors, and the value read so far is still returned.
Json::Value ThroughJsonText(const Json::Value& document)
{
    const std::string text = Json::writeString(Json::StreamWriterBuilder(), document);
    Json::Value read;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &read, &errors)) << errors;
    return read;
}

// Two calls to WideCharToMultiByte: the first, with no buffer, returns the byte count and the
// second fills a string of that size. Example: U+00E9, a surrogate pair and U+4E2D give 2 + 4 + 3
// = 9 bytes.
std::string Utf8Of(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

TEST_P(StoredTextRoundTrip, ObjectAndThreatNameComeBackExactly)
{
    const TextCase& c = GetParam();
    // Both names embed the same units, so the object and the threat name carry the same valid or
    // broken text.
    const std::wstring object = L"C:\\dir\\" + c.text + L".exe";
    const std::wstring threat = L"Trojan." + c.text;
    MalwareList list;
    list.AddUniqueItem(testing_records::Item(object.c_str(), threat.c_str()));
    StoredStatus stored;
    // Compares the one-item list with an empty list and applies the changes; the resulting
    // document must exist for the rest of the test.
    const Json::Value* document = stored.Apply(stored.Changes(list, MalwareList()));
    ASSERT_NE(document, nullptr);

    // Saved through the value model too, the document is the same.
    OwnedMalwareStatus status;
    // Builds the same single detection through the value model: one slot, the same item, a count
    // of 1 and malware present, so FromStatus must give the identical document.
    ASSERT_TRUE(status.ResetDetections(1));
    ASSERT_TRUE(detection_array::Append(*status.Get().detections, list.Items()[0]));
    status.Get().totalDetectionCount = 1;
    status.Get().malwarePresent = true;
    qv::Value valueDocument;
    ASSERT_TRUE(status_document::FromStatus(status.Get(), valueDocument));
    EXPECT_EQ(valueDocument.ToJson(), *document);

    const Json::Value element = (*document)["detections"][0];
    if (c.valid)
    {
        // jsoncpp lists member names in sorted order, so this equality also proves that valid text
        // adds no UTF-16 members.
        EXPECT_EQ(element.getMemberNames(), (std::vector<std::string>{"object", "threatname"}));
        EXPECT_EQ(element["object"].asString(), Utf8Of(object)) << "valid text is stored byte for byte";
    }
    else
    {
        EXPECT_TRUE(element.isMember("objectUtf16"));
        EXPECT_TRUE(element.isMember("threatnameUtf16"));
    }

    OwnedMalwareStatus loaded;
    // Loads the document only after a trip through JSON text, so the exact forms must survive
    // serialisation.
    ASSERT_TRUE(status_document::ToStatus(qv::Value::FromJson(ThroughJsonText(*document)), loaded));
    ASSERT_EQ(loaded.Get().detections->count, 1u);
    // Compares whole wide strings, so every surrogate must come back in place and in order.
    EXPECT_EQ(std::wstring(loaded.Get().detections->data[0].object.c_str()), object);
    EXPECT_EQ(std::wstring(loaded.Get().detections->data[0].threatName.c_str()), threat);
}

INSTANTIATE_TEST_SUITE_P(
    StoredStatus, StoredTextRoundTrip,
    ::testing::Values(TextCase{"ASCII", L"plain", true},
                      TextCase{"accents and a pair beyond the BMP", Units({0x00E9, 0xD83D, 0xDE00, 0x4E2D}), true},
                      TextCase{"high surrogate at the end", Units({L'a', 0xD83D}), false},
                      TextCase{"low surrogate alone", Units({0xDE00, L'b'}), false},
                      TextCase{"pair in the wrong order", Units({0xDE00, 0xD83D}), false},
                      TextCase{"two highs before a low", Units({0xD83D, 0xD83D, 0xDE00}), false}));

TEST(StoredText, AnUnsoundExactFormLeavesTheReadableOne)
{
    // Each of these strings, the empty one included, must be ignored as an exact form, leaving the
    // readable path in use.
    for (const char* exact : {"12", "zzzz", "0000", ""})
    {
        Json::Value element(Json::objectValue);
        element["object"] = "C:\\readable.exe";
        element["objectUtf16"] = exact;
        Json::Value document(Json::objectValue);
        document["malwarePresent"] = true;
        document["detections"].append(element);
        OwnedMalwareStatus loaded;
        // Loading must still succeed when the exact form cannot be used; only the readable member
        // decides the result.
        ASSERT_TRUE(status_document::ToStatus(qv::Value::FromJson(document), loaded)) << exact;
        EXPECT_STREQ(loaded.Get().detections->data[0].object.c_str(), L"C:\\readable.exe") << exact;
    }
}

} // namespace
