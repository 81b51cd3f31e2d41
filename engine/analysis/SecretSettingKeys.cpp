/*
 * Matches parts of a key, so "apiKey" and "tokenizer" both count as secret while "keyboard" does
 * not.
 */
#include "analysis/SecretSettingKeys.h"

bool namesSecretSetting(const QString& key)
{
    for (const QLatin1String word :
         {QLatin1String("password"), QLatin1String("secret"), QLatin1String("token")}) {
        if (key.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return key.contains(QLatin1String("Key"));
}
