#pragma once
#include <string>

// Masks what must never reach a trace: the values of Authorization and *token header
// lines, and of token fields in JSON or form bodies ("token", "xfToken", "access_token").
std::string maskSecrets(const std::string &text);
