object mvSQLBuildDialog: TmvSQLBuildDialog
  Width = 502
  Height = 349
  Caption = 'SQLUpdate SQL builder'
  Position = poScreenCenter
  object Label4: TLabel
    Left = 192
    Top = 64
    Width = 84
    Height = 13
    Caption = 'Select key fields'
  end
  object Label3: TLabel
    Left = 32
    Top = 64
    Width = 90
    Height = 13
    Caption = 'Select table name:'
  end
  object PageControl: TPageControl
    Left = 8
    Top = 12
    Width = 481
    Height = 269
    ActivePageIndex = 0
    object Generate: TTabSheet
      Caption = 'SQL Generation'
      object Label6: TLabel
        Left = 12
        Top = 6
        Width = 90
        Height = 13
        Caption = 'Select table name:'
      end
      object TableCombo: TComboBox
        Left = 12
        Top = 20
        Width = 145
        Height = 21
        Style = csDropDownList
      end
      object Label2: TLabel
        Left = 12
        Top = 52
        Width = 60
        Height = 13
        Caption = 'UpdateMode'
      end
      object UpdateMode: TComboBox
        Left = 12
        Top = 68
        Width = 145
        Height = 21
        Style = csDropDownList
        Items.Strings = (
          'upWhereAll'
          'upWhereKeyOnly')
      end
      object GenerateButton: TButton
        Left = 12
        Top = 104
        Width = 145
        Height = 25
        Caption = '&Generate SQL'
      end
      object Label5: TLabel
        Left = 172
        Top = 6
        Width = 87
        Height = 13
        Caption = 'Select key fields:'
      end
      object KeyList: TListBox
        Left = 172
        Top = 20
        Width = 141
        Height = 209
        MultiSelect = True
      end
      object Label1: TLabel
        Left = 320
        Top = 6
        Width = 102
        Height = 13
        Caption = 'Select update fields:'
      end
      object UpdateList: TListBox
        Left = 320
        Top = 20
        Width = 137
        Height = 209
        MultiSelect = True
      end
    end
    object TInsertSQL: TTabSheet
      Caption = 'InsertSQL'
      object Label7: TLabel
        Left = 8
        Top = 8
        Width = 44
        Height = 13
        Caption = 'SQL text:'
      end
      object Memo1: TMemo
        Left = 8
        Top = 24
        Width = 457
        Height = 205
        ScrollBars = ssVertical
      end
    end
    object TModifySQL: TTabSheet
      Caption = 'ModifySQL'
      object Label8: TLabel
        Left = 8
        Top = 8
        Width = 44
        Height = 13
        Caption = 'SQL text:'
      end
      object Memo2: TMemo
        Left = 8
        Top = 24
        Width = 457
        Height = 205
        ScrollBars = ssVertical
      end
    end
    object TDeleteSQL: TTabSheet
      Caption = 'DeleteSQL'
      object Label9: TLabel
        Left = 8
        Top = 8
        Width = 44
        Height = 13
        Caption = 'SQL text:'
      end
      object Memo3: TMemo
        Left = 8
        Top = 24
        Width = 457
        Height = 205
        ScrollBars = ssVertical
      end
    end
  end
  object btnOK: TButton
    Left = 312
    Top = 292
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
  object btnCancel: TButton
    Left = 396
    Top = 292
    Width = 75
    Height = 25
    Caption = '&Cancel'
    Cancel = True
    ModalResult = 2
  end
end
