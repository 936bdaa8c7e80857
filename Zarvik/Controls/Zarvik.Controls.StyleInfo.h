/*
 * Declares a widget that holds a style's name and colours as Qt properties, so that polishing it
 * with a sheet fills the fields, which ParseStyleSheet then reads back by property name.
 */
#pragma once
// The hidden probe through which Qt's own style-sheet parser reads a style's name and colours:
// one property per role, set by the sheet's "qproperty-" declarations for this class. In the
// global namespace, since a sheet's type selector names the class without namespace.

#include <QColor>
#include <QString>
#include <QWidget>

// MEMBER makes each property read and write its field directly, without accessors. The property
// names must match the name tables in the style services letter for letter: reading an unknown
// name yields an invalid colour, which counts as a role the sheet left out. A new role therefore
// needs a field, a property and a table entry.
class TStyleInfo : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString StyleName MEMBER StyleName)
    Q_PROPERTY(QColor scComboBox MEMBER scComboBox)
    Q_PROPERTY(QColor scEdit MEMBER scEdit)
    Q_PROPERTY(QColor scEditDisabled MEMBER scEditDisabled)
    Q_PROPERTY(QColor scGenericGradientBase MEMBER scGenericGradientBase)
    Q_PROPERTY(QColor scGenericGradientEnd MEMBER scGenericGradientEnd)
    Q_PROPERTY(QColor scListBox MEMBER scListBox)
    Q_PROPERTY(QColor scListView MEMBER scListView)
    Q_PROPERTY(QColor scPanel MEMBER scPanel)
    Q_PROPERTY(QColor scWindow MEMBER scWindow)
    Q_PROPERTY(QColor sfButtonTextFocused MEMBER sfButtonTextFocused)
    Q_PROPERTY(QColor sfCheckBoxTextHot MEMBER sfCheckBoxTextHot)
    Q_PROPERTY(QColor sfCheckBoxTextNormal MEMBER sfCheckBoxTextNormal)
    Q_PROPERTY(QColor sfComboBoxItemDisabled MEMBER sfComboBoxItemDisabled)
    Q_PROPERTY(QColor sfComboBoxItemNormal MEMBER sfComboBoxItemNormal)
    Q_PROPERTY(QColor sfEditBoxTextDisabled MEMBER sfEditBoxTextDisabled)
    Q_PROPERTY(QColor sfEditBoxTextNormal MEMBER sfEditBoxTextNormal)
    Q_PROPERTY(QColor sfListItemTextHot MEMBER sfListItemTextHot)
    Q_PROPERTY(QColor sfListItemTextNormal MEMBER sfListItemTextNormal)
    Q_PROPERTY(QColor sfListItemTextSelected MEMBER sfListItemTextSelected)
    Q_PROPERTY(QColor sfPanelTextNormal MEMBER sfPanelTextNormal)
    Q_PROPERTY(QColor sfPopupMenuItemTextNormal MEMBER sfPopupMenuItemTextNormal)
    Q_PROPERTY(QColor sfTreeItemTextNormal MEMBER sfTreeItemTextNormal)
    Q_PROPERTY(QColor sfWindowTextNormal MEMBER sfWindowTextNormal)
    Q_PROPERTY(QColor PanelFill MEMBER PanelFill)
    Q_PROPERTY(QColor PanelEdgeHighlight MEMBER PanelEdgeHighlight)
    Q_PROPERTY(QColor PanelEdgeShadow MEMBER PanelEdgeShadow)
    Q_PROPERTY(QColor clScrollBar MEMBER clScrollBar)
    Q_PROPERTY(QColor clBackground MEMBER clBackground)
    Q_PROPERTY(QColor clActiveCaption MEMBER clActiveCaption)
    Q_PROPERTY(QColor clInactiveCaption MEMBER clInactiveCaption)
    Q_PROPERTY(QColor clMenu MEMBER clMenu)
    Q_PROPERTY(QColor clWindow MEMBER clWindow)
    Q_PROPERTY(QColor clWindowFrame MEMBER clWindowFrame)
    Q_PROPERTY(QColor clMenuText MEMBER clMenuText)
    Q_PROPERTY(QColor clWindowText MEMBER clWindowText)
    Q_PROPERTY(QColor clCaptionText MEMBER clCaptionText)
    Q_PROPERTY(QColor clActiveBorder MEMBER clActiveBorder)
    Q_PROPERTY(QColor clInactiveBorder MEMBER clInactiveBorder)
    Q_PROPERTY(QColor clAppWorkSpace MEMBER clAppWorkSpace)
    Q_PROPERTY(QColor clHighlight MEMBER clHighlight)
    Q_PROPERTY(QColor clHighlightText MEMBER clHighlightText)
    Q_PROPERTY(QColor clBtnFace MEMBER clBtnFace)
    Q_PROPERTY(QColor clBtnShadow MEMBER clBtnShadow)
    Q_PROPERTY(QColor clGrayText MEMBER clGrayText)
    Q_PROPERTY(QColor clBtnText MEMBER clBtnText)
    Q_PROPERTY(QColor clInactiveCaptionText MEMBER clInactiveCaptionText)
    Q_PROPERTY(QColor clBtnHighlight MEMBER clBtnHighlight)
    Q_PROPERTY(QColor cl3DDkShadow MEMBER cl3DDkShadow)
    Q_PROPERTY(QColor cl3DLight MEMBER cl3DLight)
    Q_PROPERTY(QColor clInfoText MEMBER clInfoText)
    Q_PROPERTY(QColor clInfoBk MEMBER clInfoBk)
    Q_PROPERTY(QColor clHotLight MEMBER clHotLight)
    Q_PROPERTY(QColor clGradientActiveCaption MEMBER clGradientActiveCaption)
    Q_PROPERTY(QColor clGradientInactiveCaption MEMBER clGradientInactiveCaption)
    Q_PROPERTY(QColor clMenuHighlight MEMBER clMenuHighlight)
    Q_PROPERTY(QColor clMenuBar MEMBER clMenuBar)
public:
    // Decides whether a sheet counts as a style: the parser trims it and rejects the sheet when
    // nothing remains.
    QString StyleName;
    // A default-constructed QColor is invalid, and that is how a role the sheet does not set is
    // told from one set to black. The "sc" roles then fall back to a system colour.
    QColor scComboBox;
    QColor scEdit;
    // Becomes the disabled Base colour of the application palette.
    QColor scEditDisabled;
    // Without a value in the sheet, this falls back to clGradientActiveCaption, which the same
    // sheet may set through its own property.
    QColor scGenericGradientBase;
    QColor scGenericGradientEnd;
    QColor scListBox;
    QColor scListView;
    QColor scPanel;
    QColor scWindow;
    // The "sf" roles are text colours and have their own fallback table.
    QColor sfButtonTextFocused;
    QColor sfCheckBoxTextHot;
    QColor sfCheckBoxTextNormal;
    QColor sfComboBoxItemDisabled;
    QColor sfComboBoxItemNormal;
    // Used for disabled text, window text and button text alike in the application palette.
    QColor sfEditBoxTextDisabled;
    QColor sfEditBoxTextNormal;
    QColor sfListItemTextHot;
    QColor sfListItemTextNormal;
    QColor sfListItemTextSelected;
    // Also colours button and tooltip text in the application palette.
    QColor sfPanelTextNormal;
    QColor sfPopupMenuItemTextNormal;
    QColor sfTreeItemTextNormal;
    QColor sfWindowTextNormal;
    // The panel colours have no system colour to fall back on; a missing one is reported as
    // clNone.
    QColor PanelFill;
    QColor PanelEdgeHighlight;
    QColor PanelEdgeShadow;
    // From here on the fields follow the system colour indexes, starting at 0. A value replaces
    // that system colour while the style is active, including where it serves as the fallback of a
    // role.
    QColor clScrollBar;
    QColor clBackground;
    QColor clActiveCaption;
    QColor clInactiveCaption;
    QColor clMenu;
    QColor clWindow;
    QColor clWindowFrame;
    QColor clMenuText;
    QColor clWindowText;
    QColor clCaptionText;
    QColor clActiveBorder;
    QColor clInactiveBorder;
    QColor clAppWorkSpace;
    // The palette takes its selection colours from this and clHighlightText directly, with no role
    // in between.
    QColor clHighlight;
    QColor clHighlightText;
    QColor clBtnFace;
    QColor clBtnShadow;
    QColor clGrayText;
    QColor clBtnText;
    QColor clInactiveCaptionText;
    QColor clBtnHighlight;
    QColor cl3DDkShadow;
    QColor cl3DLight;
    QColor clInfoText;
    QColor clInfoBk;
    // Index 26; the unused 25 has no field.
    QColor clHotLight;
    QColor clGradientActiveCaption;
    QColor clGradientInactiveCaption;
    QColor clMenuHighlight;
    QColor clMenuBar;
};
