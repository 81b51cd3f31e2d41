#pragma once

#include <QString>

// Whether a setting's key names a secret whose value must not be shown:
// "password", "secret" or "token" in any letter case, or "Key" as written.
bool namesSecretSetting(const QString& key);
