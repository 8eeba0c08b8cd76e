"""What the notice writes when its user confirms it, written as that user.

The notice needs a display to be confirmed; this writes the same change
into the user's own list, as the user: the delivered entry of PATH goes,
and its record gains the time it was confirmed. status reports what the
user's files say, and a user may write them as they like.
"""
import datetime
import os
import plistlib
import sys

path = sys.argv[1]
file = os.path.expanduser("~/.config/preferences/loginwindow.plist")
with open(file, "rb") as f:
    domain = plistlib.load(f)
items = domain.get("AutoLaunchedApplicationDictionary", [])
ids = [item["DeliveryID"] for item in items if item.get("Path") == path and "DeliveryID" in item]
if not ids:
    sys.exit("%s holds no delivered entry for %s" % (file, path))
domain["AutoLaunchedApplicationDictionary"] = [item for item in items if item.get("Path") != path]
now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None, microsecond=0)
for record in domain.get("DeliveredLoginItems", []):
    if isinstance(record, dict) and record.get("DeliveryID") in ids:
        record["Confirmed"] = now
temporary = file + ".confirm"
with open(temporary, "wb") as f:
    plistlib.dump(domain, f)
os.rename(temporary, file)
