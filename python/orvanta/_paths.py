# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Where the library of this copy of the package lies (replaced at install)."""

from typing import Optional


def installed_library() -> Optional[str]:
    # A copy run from the source tree has no installed library of its own: the
    # system's search (or ORVANTA_LIBRARY) finds it.
    return None
