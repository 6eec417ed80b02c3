#pragma once
class QAbstractButton;

// Makes the second press of a double click on button no press of its own. A close button
// whose first press removes its card would otherwise act on whatever the page lays under
// the pointer next: another card, which the user never pressed on.
void ignoreDoubleClicks(QAbstractButton *button);
