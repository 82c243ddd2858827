/*
 * Checks that parseMultipart reads a plain field and a file part with binary content. It also
 * checks that parseMultipart refuses an empty body, a body with no closing delimiter, a body whose
 * boundary differs from the header's, and a content type that is not a form.
 */
#include "devservice/multipart.hpp"

#include <gtest/gtest.h>

namespace devservice {
namespace {

TEST(Multipart, ReadsFieldsAndFilesWithBinaryContent) {
  // The length-taking constructor keeps all eight bytes, including a CR LF, a "--b" that looks
  // like a delimiter, and a NUL; the part's value must come back byte for byte.
  std::string binary("a\r\n--b\0z", 8);
  std::string body = "--XyZ\r\n"
                     "Content-Disposition: form-data; name=\"chunk_number\"\r\n\r\n"
                     "3\r\n"
                     "--XyZ\r\n"
                     "Content-Disposition: form-data; name=\"file\"; filename=\"photo.jpg\"\r\n"
                     "Content-Type: image/jpeg\r\n\r\n" +
                     binary + "\r\n--XyZ--\r\n";
  auto parts = parseMultipart("multipart/form-data; boundary=XyZ", body);
  ASSERT_TRUE(parts.has_value());
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "chunk_number");
  EXPECT_EQ((*parts)[0].value, "3");
  EXPECT_TRUE((*parts)[0].fileName.empty());
  EXPECT_EQ((*parts)[1].name, "file");
  EXPECT_EQ((*parts)[1].fileName, "photo.jpg");
  EXPECT_EQ((*parts)[1].contentType, "image/jpeg");
  EXPECT_EQ((*parts)[1].value, binary);
}

TEST(Multipart, RefusesMalformedBodies) {
  const char* bodies[] = {
      "",
      "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno closing delimiter",
      "--Other\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--Other--\r\n",
  };
  for (const char* body : bodies) EXPECT_FALSE(parseMultipart("multipart/form-data; boundary=XyZ", body)) << body;
  EXPECT_FALSE(parseMultipart("application/json", "{}"));
}

}  // namespace
}  // namespace devservice
