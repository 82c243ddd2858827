#pragma once

#include <string_view>

namespace api {

enum class Method { Get, Post, Put, Patch, Delete };

// So that an operation reads `Op joinChat{Post, "/chats/v1/chat/{chat_id}/join/"};`.
inline constexpr Method Get = Method::Get;
inline constexpr Method Post = Method::Post;
inline constexpr Method Put = Method::Put;
inline constexpr Method Patch = Method::Patch;
inline constexpr Method Delete = Method::Delete;

std::string_view methodName(Method method);

}  // namespace api
