"""The LoginNotice bundle as the end-to-end tests read it."""
import os


def read_texts(bundle, language):
    """message and explanation from the bundle's own strings file (simple
    UTF-8 "key" = "value"; lines, as shipped)."""
    path = os.path.join(bundle, "Contents", "Resources", language + ".lproj", "Localizable.strings")
    texts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith('"') and line.endswith('";'):
                key, _, value = line[1:-2].partition('" = "')
                texts[key] = value
    return texts
