#pragma once

// The texts the keystroke report types, each with the prompt its surface lays out before the
// person's own text: chat turns after their conversation, mail replies after the message they
// answer. Chats come from chats.txt beside this file, mail replies from the corpus that
// scripts/bootstrap installs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::model_quality {

struct TypedText {
    std::string kind;
    // What the surface lays out before the person's text; the text is appended to it as typed.
    std::string promptPrefix;
    std::string text;
};

// "Name: text" turns joined by line ends, then a blank line and "Me: ", as chat surfaces lay
// out a conversation before the person's own turn.
std::string chatPromptPrefix(const std::vector<std::pair<std::string, std::string>>& turns);
// The subject, the message answered with its sender, then "Reply:", as mail surfaces lay out a
// reply.
std::string mailReplyPromptPrefix(const std::string& subject, const std::string& sender, const std::string& message);

// Every turn of "Me" in the file, after the turns before it; absent when the file cannot be read.
std::optional<std::vector<TypedText>> readChats(const std::filesystem::path& path);
// The replies of the installed mail corpus; absent when it is not installed.
std::optional<std::vector<TypedText>> readMailReplies(const std::filesystem::path& path);

}  // namespace corvaline::model_quality
