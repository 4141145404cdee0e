object mvSQLUpdateDialog: TmvSQLUpdateDialog
  Width = 493
  Height = 324
  Caption = 'Rowfeed update info builder'
  Position = poScreenCenter
  object Label6: TLabel
    Left = 20
    Top = 18
    Width = 90
    Height = 13
    Caption = 'Select table name:'
  end
  object TableCombo: TComboBox
    Left = 20
    Top = 32
    Width = 145
    Height = 21
    Style = csDropDownList
  end
  object Label2: TLabel
    Left = 20
    Top = 64
    Width = 60
    Height = 13
    Caption = 'UpdateMode'
  end
  object UpdateMode: TComboBox
    Left = 20
    Top = 80
    Width = 145
    Height = 21
    Style = csDropDownList
    Items.Strings = (
      'upWhereAll'
      'upWhereChanged'
      'upWhereKeyOnly')
  end
  object Label4: TLabel
    Left = 180
    Top = 16
    Width = 84
    Height = 13
    Caption = 'Select key fields'
  end
  object KeyList: TListBox
    Left = 180
    Top = 32
    Width = 141
    Height = 209
    MultiSelect = True
  end
  object Label1: TLabel
    Left = 332
    Top = 16
    Width = 99
    Height = 13
    Caption = 'Select update fields'
  end
  object UpdateList: TListBox
    Left = 328
    Top = 32
    Width = 137
    Height = 209
    MultiSelect = True
  end
  object btnOK: TButton
    Left = 232
    Top = 256
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
  object btnCancel: TButton
    Left = 312
    Top = 256
    Width = 75
    Height = 25
    Caption = '&Cancel'
    Cancel = True
    ModalResult = 2
  end
  object Button1: TButton
    Left = 392
    Top = 256
    Width = 75
    Height = 25
    Caption = '&Help'
  end
end
