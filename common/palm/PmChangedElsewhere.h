// What a store of either family says of a file or a row that another program changed
// between the load and the save.
#pragma once

// After the file's path or the record's number.
inline constexpr char kPmChangedElsewhere[] =
    "was changed by another program since it was loaded; it is left as that program wrote it";
