// The body's framing: a fresh boundary of the UUID text form each time, the part's head with
// the archive's path unchanged, and the tail.
#include "multipart.h"

#include <gtest/gtest.h>

TEST(MultipartTest, BoundariesAreFreshUuidsInTextForm)
{
    const std::string first = MakeBoundary();
    const std::string second = MakeBoundary();
    // 44 bytes is the eight-byte prefix checked next plus the 36-character UUID text form: 32 hex
    // digits and four hyphens.
    ASSERT_EQ(44u, first.size());
    EXPECT_NE(first, second);
    EXPECT_EQ("0000----", first.substr(0, 8));
    for (size_t i = 8; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        const char c = first[i];
        // The UUID's hyphens sit at offsets 8, 13, 18 and 23 of its text form, moved here by the
        // eight prefix bytes. Every other position must be a lowercase hex digit, so uppercase
        // output fails.
        if (i == 16 || i == 21 || i == 26 || i == 31)
            EXPECT_EQ('-', c);
        else
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
    }
}

TEST(MultipartTest, PartHeadAndTailAreByteExact)
{
    const std::string boundary = "0000----0f8fad5b-d9cb-469f-a165-70867728950e";
    // The archive's path goes into filename as given, backslashes and all. Each header line ends
    // in CRLF, and an empty line closes the head.
    EXPECT_EQ("--0000----0f8fad5b-d9cb-469f-a165-70867728950e\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"C:\\users\\root\\Temp\\VelmoraZir\\SupportalUpload.tar\"\r\n"
              "Content-Type: application/tar\r\n"
              "Content-Length: 10240\r\n"
              "\r\n",
              BuildPartHead(boundary, "C:\\users\\root\\Temp\\VelmoraZir\\SupportalUpload.tar", 10240));
    EXPECT_EQ("\r\n--0000----0f8fad5b-d9cb-469f-a165-70867728950e--\r\n", BuildPartTail(boundary));
    EXPECT_EQ(52u, BuildPartTail(boundary).size()) << "4 + 44 + 4";
    // 4294963200 is past the signed 32-bit range, so the length must be printed in full decimal.
    EXPECT_NE(std::string::npos, BuildPartHead(boundary, "x", 4294963200ULL).find("Content-Length: 4294963200\r\n"));
}
