#pragma once

class QWidget;

namespace lyr {

/// Position of the small SISI, Lüscher and Weber/Rinne windows, kept under
/// "\TestFormState". Reads "Left" and "Top"; if either cannot be read the
/// given position stays. The stored position is taken only when the window
/// then lies on the primary screen (strictly left of its right edge and above
/// its bottom edge).
void RestoreTestFormPosition(int &left, int &top, int width, int height);

/// Writes the window's left and top as it is shown when neither minimised nor
/// maximised. Throws ERegistryException when the store cannot be written.
void SaveTestFormPosition(const QWidget &window);

} // namespace lyr
