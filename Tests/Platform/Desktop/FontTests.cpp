#include "Platform/Desktop/Font.h"

#include <gtest/gtest.h>

namespace corvaline::desktop {
namespace {

TEST(FontTest, Smoke) {
    auto font = Font::system(13);
    ASSERT_TRUE(font);
    printf("asc %.4f desc %.4f lead %.4f lh %.4f w(Hello) %.4f\n", font->ascender(), font->descender(), font->leading(), font->defaultLineHeight(), font->width("Hello"));
}

}  // namespace
}  // namespace corvaline::desktop
